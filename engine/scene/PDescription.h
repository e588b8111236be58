// Object descriptions: the key/value pairs of the ".rdf" section that bears
// an object's (lower-cased) name, which CPResourceManager::ApplyDescription
// turns into the object's material, flags, parameter text, script, texture
// animations and part animations. Keys and values are lower-cased when the
// ".rdf" file is read.
//
// The game reads, in this order:
//   "effectfile"    effect spec of the material (empty when absent)
//   "texturefile1"  first texture of the material (empty when absent)
//   "texturefile2"  second texture, only when present
//   "type"          render layer (atoi) plus the layer offset of the load
//   "visible"       visible := value != 0
//   "param"         the object's parameter text
//   "collision"     collision := value != 0
//   "script"        the script of that name (none when there is none)
//   "vertexeffect"  texture animations ("movingtex 0.5,0;fade 255")
//   "animation"     part animations: "name,file;name,file" with files
//                   under "Data\Animations"
#pragma once

#include <string>
#include <unordered_map>

// One section: lower-cased key to lower-cased value.
using CPDescription = std::unordered_map<std::string, std::string>;
// Lower-cased section name to its section.
using CPDescriptionSections = std::unordered_map<std::string, CPDescription>;
