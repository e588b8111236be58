/*
 * Gives the program's single text table, built on first use, and key lookups into it.
 */
#include "engine/interface/PStringTable.h"

CPStringTable& GetStringTable() {
  static CPStringTable table(100);
  return table;
}

const std::string& GetStringText(const std::string& key) {
  return GetStringTable()[key];
}
