// The client and server sockets on Qt Network, wired to the form's socket events.
// (Skeleton: the network code fills this in.)
#pragma once

#include <QObject>

namespace kestrane {

class TForm1;

// Owns the two sockets and points the world's socket ports at them for its lifetime.
class QtNetwork : public QObject {
  Q_OBJECT
 public:
  explicit QtNetwork(TForm1& form, QObject* parent = nullptr);
  ~QtNetwork() override;
};

}  // namespace kestrane
