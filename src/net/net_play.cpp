#include "net/net_play.h"
#include "app/form.h"

namespace kestrane {

void sendClientState(World&) {}
void TForm1::Button7Click() {}
void TForm1::Button8Click() {}
void TForm1::Button9Click() {}

}  // namespace kestrane
