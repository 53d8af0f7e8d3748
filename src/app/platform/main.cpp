// Placeholder entry until the Qt main window lands.
#include <cstdio>

int main() {
  std::puts("Kestrane v1.0 (prototype)");
  return 0;
}
