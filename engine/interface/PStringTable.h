// The program's text table: the texts that interface screens show by key,
// Windows-1251. The racing game's data fills it from "Data\strings.txt"
// ("key~text" lines); the launcher's "text" layout lines and the racing
// script functions read it. A key asked for that the table does not hold is
// entered with an empty text, so the table lists every key the screens use.
#pragma once

#include <string>

#include "engine/core/PNameHashMap.h"

using CPStringTable = CPNameHashMap<std::string>;

// The one table, alive for the whole program.
CPStringTable& GetStringTable();

// The text of the key; an unknown key is entered with an empty text.
const std::string& GetStringText(const std::string& key);
