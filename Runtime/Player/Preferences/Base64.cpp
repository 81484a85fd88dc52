/*
 * Implements standard base64 with '+', '/' and '=' padding. Encoding turns each 3 bytes into 4
 * characters; decoding packs 6 bits per character and writes out 3 bytes for every 4 characters.
 */
#include "Player/Preferences/Base64.h"
#include <cstdint>

namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // -1 marks any character outside the alphabet, '=' included, and decoding stops there.
    return -1;
}
} // namespace

std::string EncodeBase64(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3)
    {
        uint32_t v =
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    // A tail of 1 byte gives 2 characters and "==", and a tail of 2 bytes gives 3 characters and
    // "="; for example, "M" encodes as "TQ==".
    if (rest > 0)
    {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2)
            v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string DecodeBase64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (char c : text)
    {
        int value = DecodeChar(c);
        // Everything from the first padding or other non-alphabet character on is ignored.
        if (value < 0)
            break;
        group = group << 6 | uint32_t(value);
        if (++count == 4)
        {
            out += char((group >> 16) & 0xFF);
            out += char((group >> 8) & 0xFF);
            out += char(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // Of the leftover characters, 2 hold 12 bits and give one byte (the top 8), and 3 hold 18 bits
    // and give two bytes; a single leftover character is dropped.
    if (count == 2)
        out += char((group >> 4) & 0xFF);
    else if (count == 3)
    {
        out += char((group >> 10) & 0xFF);
        out += char((group >> 2) & 0xFF);
    }
    return out;
}
