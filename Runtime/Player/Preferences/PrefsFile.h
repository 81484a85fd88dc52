#pragma once
// The preference file: an XML document with one "pref" element per entry. Writing builds the whole text in
// memory and replaces the file through a temporary file in the same folder, so a failed or interrupted
// write leaves the previous file intact. Reading parses with TinyXML and merges into the store.
#include "Player/Preferences/PreferenceStore.h"
#include <string>

// The name attribute's escaping: bytes 0x00-0x1F as "&#xHH;", & < > " ' as entities, everything else copied.
std::string EscapePrefKey(const std::string& key);
// The whole file text for the store's entries, in key order, entries of kind invalid left out.
std::string BuildPrefsText(const PreferenceStore& store);
// Writes the text to a temporary file beside path, flushes and syncs it, then renames it over path.
// False (and the old file untouched) when any step fails.
bool WritePrefsFile(const std::string& path, const std::string& text);

// Merges the document's entries into the store (file entries overwrite, memory-only entries stay).
// False when the text is not a parsable document; the store is then unchanged.
bool ReadPrefsText(const std::string& text, PreferenceStore& store);
// Reads the file and merges it; false (store unchanged) when it cannot be read or parsed.
bool ReadPrefsFile(const std::string& path, PreferenceStore& store);

// Number parsing of the reader. Int: optional sign and decimal digits, stopping at the first other
// character, clamped to the 32-bit range; float: optional sign, digits, optional "." and digits, optional
// exponent, stopping at the first character that does not fit, rounded to single precision. No number
// reads as 0.
int32_t ParsePrefInt(const char* text);
float ParsePrefFloat(const char* text);
