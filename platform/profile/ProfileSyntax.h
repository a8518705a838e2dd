#pragma once

#include <optional>
#include <string>
#include <string_view>

// The line syntax of a profile file, shared by the lookups and the edits so
// that both read a line the same way.
namespace profile {

// The trimmed name of a section header line "[name]", or nothing.
std::optional<std::string_view> SectionName(std::string_view line);

// Splits "key = value" into its trimmed parts; false for comments and
// lines without '='.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value);

// A name with its ASCII letters folded as NamesEqual folds them: two names
// are NamesEqual exactly when their folded forms are equal.
std::string FoldedName(std::string_view name);

} // namespace profile
