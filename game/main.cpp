// The game program's entry.
#include "platform/win/Files.h"

int main(int, char**) {
  win::ChangeToProgramFolder();
  return 0;
}
