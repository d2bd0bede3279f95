#pragma once
// The syntax tree as Pascal text again, one statement or declaration a line, indented by
// nesting, with every binary and unary operation in parentheses so the grouping the parser chose
// shows: "a := 1 + 2 * 3" prints "a := (1 + (2 * 3))". For tests and for looking at a tree.

#include "pascal/ast.h"

#include <string>

namespace kestrova::pascal {

std::string PrintProgram(const TProgram& program);
std::string PrintExpr(const TExpr& expr);
std::string PrintType(const TTypeExpr& type);
std::string PrintHeading(const TRoutineHeading& heading);

} // namespace kestrova::pascal
