#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" fill, no line breaks) for string values of the preference file.
#include <string>
#include <string_view>

std::string EncodeBase64(std::string_view bytes);
// Consumes characters while they are letters, digits, "+" or "/"; stops at "=" or any other character.
// Every complete group of four yields three bytes, a final group of two or three yields one or two; a lone
// final character yields nothing.
std::string DecodeBase64(std::string_view text);
