// Pieces of the zorn scripts the whole-process benchmarks run.
#pragma once

#include <string>

// A zorn string literal holding `text`.
inline std::string ZornLiteral(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}
