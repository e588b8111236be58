/*
 * Turns a command's parameter text into its field list by draining a comma tokenizer, one field
 * per token, in order.
 */
#include "engine/script/PScriptCommand.h"

#include "engine/core/PTokenizer.h"

std::vector<std::string> CPScriptCommand::SplitParams(const std::string& text) {
  std::vector<std::string> params;
  if (text.empty()) return params;
  CPTokenizer tokenizer(text, ",", true);
  std::string field;
  while (tokenizer.NextToken(field)) params.push_back(field);
  return params;
}
