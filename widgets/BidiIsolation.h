#pragma once

#include <QString>

// A line that joins texts from the files with the program's own words ("A -> B", ">> parameter : value",
// 'item "X"'), with every piece that holds right-to-left letters or directional controls isolated (U+2068 ...
// U+2069), so that no piece changes how its neighbours are drawn: a right-to-left override in one node text
// would otherwise reverse the rest of the path. The pieces are found at the joining words, " -> ", " : ", a
// quotation mark, a leading ">> " and the ellipsis of a cut text; a text that itself holds one of these is
// isolated in parts, which changes at most how that text itself is drawn. Lines without such letters or
// controls come back unchanged.
[[nodiscard]] QString IsolateJoinedTexts(const QString& line);
