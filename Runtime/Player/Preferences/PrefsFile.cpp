/*
 * Turns the store into the XML text of the preference file, turns that text back into entries, and
 * replaces the file on disk. BuildPrefsText walks the entries in key order. It escapes each name
 * with EscapePrefKey and writes ints and floats as decimal text and strings as Base64.
 * WritePrefsFile then puts that text in place through a temporary file and a rename. ReadPrefsFile
 * loads the whole file into memory for ReadPrefsText. ReadPrefsText parses it with TinyXML,
 * converts each pref element with ParsePrefInt, ParsePrefFloat or DecodeBase64, and merges only
 * after the walk ends.
 */
#include "Player/Preferences/PrefsFile.h"
#include "Player/Preferences/Base64.h"
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <tinyxml.h>
#include <unistd.h>
#include <vector>

namespace
{
// Length of the well-formed UTF-8 sequence starting at i, or 0 when the bytes there are not one.
size_t Utf8SequenceLength(const std::string& text, size_t i)
{
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // A lead byte of 0xC2-0xDF starts a 2-byte sequence, 0xE0-0xEF a 3-byte one and 0xF0-0xF4 a
    // 4-byte one. Any other byte of 0x80 or above starts none. For "é" (C3 A9) the result is 2.
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // A sequence cut off by the end of the key counts as malformed, so nothing past the end is
    // read.
    if (length == 0 || i + length > text.size())
        return 0;
    // Each following byte must have the form 10xxxxxx. Only this byte pattern is checked.
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    return length;
}
} // namespace

std::string EscapePrefKey(const std::string& key)
{
    std::string out;
    out.reserve(key.size());
    for (size_t i = 0; i < key.size(); ++i)
    {
        char c = key[i];
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
        {
            // Well-formed UTF-8 goes through as it is. A stray byte (only a damaged file can hold one) is
            // written as the character of the same number, so the file stays readable by any XML parser.
            size_t length = Utf8SequenceLength(key, i);
            if (length > 0)
            {
                out.append(key, i, length);
                // Skip the remaining bytes of the sequence. The loop's ++i then moves past the
                // last of them.
                i += length - 1;
                continue;
            }
            char buffer[12];
            // For example, a stray 0xFF becomes "&#xFF;".
            std::snprintf(buffer, sizeof(buffer), "&#x%02X;", byte);
            out += buffer;
        }
        else if (byte < 0x20)
        {
            // Control bytes become numeric references: a tab (0x09) is written as "&#x09;".
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "&#x%02X;", byte);
            out += buffer;
        }
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&apos;";
        else
            out += c;
    }
    return out;
}

std::string BuildPrefsText(const PreferenceStore& store)
{
    // Version 1.1 tells ReadPrefsText that string contents are Base64.
    std::string text = "<plorn_prefs version_major=\"1\" version_minor=\"1\">\n";
    for (const auto& [key, value] : store.GetEntries())
    {
        // Entries of any other kind are left out, so every element written has a type the reader
        // accepts.
        if (value.kind != PrefKind::kInt && value.kind != PrefKind::kFloat && value.kind != PrefKind::kString)
            continue;
        text += "\t<pref name=\"";
        text += EscapePrefKey(key);
        text += "\" type=\"";
        text += PrefKindName(value.kind);
        text += "\">";
        char number[64];
        // Ints are written as signed decimal. Strings go in as Base64, so any bytes, markup
        // characters and whitespace included, come back unchanged.
        if (value.kind == PrefKind::kInt)
        {
            std::snprintf(number, sizeof(number), "%d", value.intValue);
            text += number;
        }
        else if (value.kind == PrefKind::kFloat)
        {
            // %g keeps six significant digits, so 3.14159274f is written as 3.14159 and reads back
            // as that value.
            std::snprintf(number, sizeof(number), "%g", double(value.floatValue));
            text += number;
        }
        else
            text += EncodeBase64(value.stringValue);
        text += "</pref>\n";
    }
    text += "</plorn_prefs>";
    return text;
}

namespace
{
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // With no slash the folder is ".". "/prefs" gives "/", and "/a/b/prefs" gives "/a/b".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        // write may take only part of the text, so the loop resumes after the bytes already done.
        // A call interrupted by a signal is retried.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}
} // namespace

bool WritePrefsFile(const std::string& path, const std::string& text)
{
    std::string folder = FolderOf(path);
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp replaces the six X's with a unique name and creates the file, so it needs a
    // writable, null-terminated copy of the pattern. The temporary file lies beside the target
    // because rename only works within one file system.
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    // fsync puts the new content on disk before the rename makes it visible under the target name.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // The descriptor is closed even when writing failed, and a failed close fails the whole write.
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(name.data(), path.c_str()) == 0;
    // On any failure the temporary file is removed and the target has not been renamed over.
    if (!ok)
    {
        ::unlink(name.data());
        return false;
    }
    // Make the rename itself durable; a failure here does not undo the replacement.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0)
    {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

int32_t ParsePrefInt(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The value builds up in 64 bits and is capped at 2^31, so long digit strings cannot overflow.
    // The cap is one above INT32_MAX so that "-2147483648" still gives INT32_MIN.
    int64_t value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10 + (*p++ - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1; // saturate; clamped below
    }
    if (negative)
        value = -value;
    // For example, "99999999999" caps at 2147483648 and clamps to 2147483647; with a minus sign it
    // clamps to -2147483648. "12abc" reads as 12.
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    return int32_t(value);
}

float ParsePrefFloat(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The sign is handled here, so from_chars only sees an unsigned number.
    const char* start = p;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '.')
    {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
    }
    // Text with no digits ("", "+", ".", "-.") reads as zero with its sign kept: "-" gives -0.0.
    if (p == start || (p == start + 1 && *start == '.'))
        return negative ? -0.0f : 0.0f;
    // An exponent is taken only when digits follow it. In "1.5e" or "2e+x" the number ends before
    // the "e".
    if (*p == 'e' || *p == 'E')
    {
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (std::isdigit(static_cast<unsigned char>(*q)))
        {
            while (std::isdigit(static_cast<unsigned char>(*q)))
                ++q;
            p = q;
        }
    }
    double value = 0.0;
    // from_chars parses [start, p) in double precision, and the result is rounded to float
    // afterwards.
    std::from_chars_result result = std::from_chars(start, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large gives infinity, too small zero, as the exponent scaling would.
        bool tiny = false;
        // "1e-400" is out of range and has a negative exponent, so it gives 0. "1e400" gives
        // HUGE_VAL.
        for (const char* e = start; e < p; ++e)
            if ((*e == 'e' || *e == 'E') && e[1] == '-')
                tiny = true;
        value = tiny ? 0.0 : HUGE_VAL;
    }
    float f = float(value);
    return negative ? -f : f;
}

bool ReadPrefsText(const std::string& text, PreferenceStore& store)
{
    // Whitespace condensing is a global TinyXML setting. It is turned off so that plain-text
    // string contents keep their spaces and line breaks. It is set to true again right after
    // parsing, before any early return.
    TiXmlBase::SetCondenseWhiteSpace(false);
    TiXmlDocument document;
    // The XML library steps over a whole UTF-8 sequence from its lead byte, so a file that ends inside one
    // would make it read past the end; the padding keeps those steps inside the buffer.
    std::string padded = text;
    padded.append(4, '\0');
    document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlBase::SetCondenseWhiteSpace(true);
    if (document.Error())
        return false;
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return false;
    int versionMajor = 0;
    int versionMinor = 0;
    if (root->QueryIntAttribute("version_major", &versionMajor) != TIXML_SUCCESS)
        versionMajor = 0;
    if (root->QueryIntAttribute("version_minor", &versionMinor) != TIXML_SUCCESS)
        versionMinor = 0;
    // Strings are decoded as Base64 only when both version numbers are above zero. A file marked
    // 1.1 is decoded; one marked 1.0 or unmarked reads strings as plain text.
    bool base64Strings = versionMajor > 0 && versionMinor > 0;

    // Entries are collected first and merged only when the whole document was walked, so no entry is ever
    // half-applied.
    std::vector<std::pair<std::string, PrefValue>> parsed;
    for (const TiXmlElement* pref = root->FirstChildElement("pref"); pref;
         pref = pref->NextSiblingElement("pref"))
    {
        const char* name = pref->Attribute("name");
        const char* type = pref->Attribute("type");
        // GetText is null for an empty element. An empty int or float reads as 0, and an empty
        // string entry is skipped.
        const char* content = pref->GetText();
        // An element without a name or type, or with an unknown type, is skipped without failing
        // the read.
        if (!name || !type)
            continue;
        PrefValue value;
        if (std::strcmp(type, "int") == 0)
        {
            value.kind = PrefKind::kInt;
            value.intValue = content ? ParsePrefInt(content) : 0;
        }
        else if (std::strcmp(type, "float") == 0)
        {
            value.kind = PrefKind::kFloat;
            value.floatValue = content ? ParsePrefFloat(content) : 0.0f;
        }
        else if (std::strcmp(type, "string") == 0 && content)
        {
            value.kind = PrefKind::kString;
            value.stringValue = base64Strings ? DecodeBase64(content) : std::string(content);
        }
        else
            continue;
        parsed.emplace_back(name, std::move(value));
    }
    // A name that appears twice in the file is applied in order, so the last one wins. PutFromFile
    // leaves the dirty flag as it was.
    for (const auto& [key, value] : parsed)
        store.PutFromFile(key, value);
    return true;
}

bool ReadPrefsFile(const std::string& path, PreferenceStore& store)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string text;
    char buffer[16384];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    // A read error is told apart from end of file, so a partly read file is never parsed or
    // merged.
    bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError)
        return false;
    return ReadPrefsText(text, store);
}
