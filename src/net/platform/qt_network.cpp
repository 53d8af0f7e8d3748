#include "net/platform/qt_network.h"

namespace kestrane {

QtNetwork::QtNetwork(TForm1&, QObject* parent) : QObject(parent) {}
QtNetwork::~QtNetwork() = default;

}  // namespace kestrane
