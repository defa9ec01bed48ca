// A small JSON reader, enough for sway's IPC answers: values, arrays, objects.
#pragma once

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A tiny JSON reader for sway's IPC answers.
struct TJson {
    // Kind says which member holds the value: Num for numbers and booleans (1 for true, 0 for
    // false), Str for strings, Items for arrays, Fields for objects. A null uses none of them.
    enum EKind { JNull, JBool, JNumber, JString, JArray, JObject } Kind = JNull;
    double Num = 0;
    std::string Str;
    std::vector<TJson> Items;
    // A vector of pairs keeps the members in the order of the text, repeated keys included.
    std::vector<std::pair<std::string, TJson>> Fields;

    // A linear search in which the first of repeated keys wins. Anything but an object has no
    // Fields and so gives nullptr. The pointer leads into this value and must not outlive it.
    const TJson* operator[](const std::string& Key) const
    {
        for (const auto& [K, V] : Fields)
            if (K == Key)
                return &V;
        return nullptr;
    }

    static std::optional<TJson> Parse(const std::string& Text)
    {
        std::size_t Pos = 0;
        TJson J;
        if (!Value(Text, Pos, J))
            return std::nullopt;
        return J;
    }

private:
    static void Space(const std::string& T, std::size_t& P)
    {
        // The cast matters: isspace is undefined for negative char values, which UTF-8 bytes can
        // be.
        while (P < T.size() && std::isspace(static_cast<unsigned char>(T[P])))
            ++P;
    }
    // P moves only on a match, so Value can try one word after another from the same place.
    static bool Literal(const std::string& T, std::size_t& P, const char* Word)
    {
        std::size_t N = std::strlen(Word);
        if (T.compare(P, N, Word) != 0)
            return false;
        P += N;
        return true;
    }
    // Expects P at the opening quote and leaves it just past the closing one. Text that ends
    // before that quote fails.
    static bool Text(const std::string& T, std::size_t& P, std::string& Out)
    {
        if (P >= T.size() || T[P] != '"')
            return false;
        for (++P; P < T.size(); ++P) {
            char C = T[P];
            if (C == '"') {
                ++P;
                return true;
            }
            if (C != '\\') {
                Out += C;
                continue;
            }
            if (++P >= T.size())
                return false;
            switch (T[P]) {
            case 'n': Out += '\n'; break;
            case 't': Out += '\t'; break;
            case 'r': Out += '\r'; break;
            case 'b': Out += '\b'; break;
            case 'f': Out += '\f'; break;
            case 'u': {
                if (P + 4 >= T.size())
                    return false;
                unsigned Code = unsigned(std::stoul(T.substr(P + 1, 4), nullptr, 16));
                // P now stands on the last hex digit, and the loop's own ++P steps past it.
                P += 4;
                if (Code < 0x80)
                    Out += char(Code);
                else if (Code < 0x800) {
                    // Two bytes of UTF-8: 00E9 becomes C3 A9.
                    Out += char(0xC0 | (Code >> 6));
                    Out += char(0x80 | (Code & 0x3F));
                } else {
                    // Three bytes: 20AC becomes E2 82 AC.
                    Out += char(0xE0 | (Code >> 12));
                    Out += char(0x80 | ((Code >> 6) & 0x3F));
                    Out += char(0x80 | (Code & 0x3F));
                }
                break;
            }
            // An escaped quote, backslash or slash stands for itself.
            default: Out += T[P];
            }
        }
        return false;
    }
    // Recursive descent with P as the shared cursor, left just past the value on success. J must
    // come in fresh, since null leaves it untouched; after a failure it may be half filled, and
    // Parse drops it.
    static bool Value(const std::string& T, std::size_t& P, TJson& J)
    {
        Space(T, P);
        if (P >= T.size())
            return false;
        char C = T[P];
        if (C == '{') {
            J.Kind = JObject;
            ++P;
            Space(T, P);
            // Checked before the loop, which insists on a key; for the same reason a comma right
            // before the brace fails.
            if (P < T.size() && T[P] == '}')
                return ++P, true;
            for (;;) {
                std::string Key;
                Space(T, P);
                if (!Text(T, P, Key))
                    return false;
                Space(T, P);
                if (P >= T.size() || T[P++] != ':')
                    return false;
                TJson V;
                if (!Value(T, P, V))
                    return false;
                J.Fields.emplace_back(std::move(Key), std::move(V));
                Space(T, P);
                if (P < T.size() && T[P] == ',') {
                    ++P;
                    continue;
                }
                return P < T.size() && T[P++] == '}';
            }
        }
        if (C == '[') {
            J.Kind = JArray;
            ++P;
            Space(T, P);
            if (P < T.size() && T[P] == ']')
                return ++P, true;
            for (;;) {
                TJson V;
                if (!Value(T, P, V))
                    return false;
                J.Items.push_back(std::move(V));
                Space(T, P);
                if (P < T.size() && T[P] == ',') {
                    ++P;
                    continue;
                }
                return P < T.size() && T[P++] == ']';
            }
        }
        if (C == '"') {
            J.Kind = JString;
            return Text(T, P, J.Str);
        }
        if (Literal(T, P, "true")) {
            J.Kind = JBool;
            J.Num = 1;
            return true;
        }
        if (Literal(T, P, "false")) {
            J.Kind = JBool;
            return true;
        }
        // Kind is already JNull by default.
        if (Literal(T, P, "null"))
            return true;
        char* End = nullptr;
        J.Num = std::strtod(T.c_str() + P, &End);
        // strtod that consumed nothing leaves End at the start: no value begins here.
        if (End == T.c_str() + P)
            return false;
        J.Kind = JNumber;
        P = std::size_t(End - T.c_str());
        return true;
    }
};
