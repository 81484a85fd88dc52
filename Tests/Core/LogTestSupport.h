#pragma once
// Helpers shared by the log tests: capturing printed text, capturing a standard descriptor into a file,
// temporary folders and environment variables, and a fixture that leaves the log as it found it.
#include "Core/Log/Log.h"
#include "Core/Log/LogHooks.h"
#include "Core/Log/LogSink.h"
#include "Core/Threads/MainThread.h"
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace LogTest
{
struct PrintedText
{
    int32_t channel;
    std::string text;
};

// Print hook that records every text with its channel and swallows it.
class PrintCapture
{
public:
    PrintCapture() { SetLogPrintHook(&Hook); }
    ~PrintCapture()
    {
        SetLogPrintHook(nullptr);
        std::lock_guard<std::mutex> guard(Mutex());
        Texts().clear();
    }
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;

    std::vector<PrintedText> Take()
    {
        std::lock_guard<std::mutex> guard(Mutex());
        std::vector<PrintedText> texts;
        texts.swap(Texts());
        return texts;
    }

private:
    static bool Hook(int32_t channel, const char* format, va_list args)
    {
        std::string text = FormatStringV(format, args);
        std::lock_guard<std::mutex> guard(Mutex());
        Texts().push_back({channel, text});
        return false;
    }
    static std::vector<PrintedText>& Texts()
    {
        static std::vector<PrintedText> texts;
        return texts;
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A fresh folder under the system temporary folder, removed with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plorn-log-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};

// Points a standard descriptor (1 or 2) at a temporary file until Finish, which returns what was written.
class DescriptorCapture
{
public:
    explicit DescriptorCapture(int descriptor) : m_Descriptor(descriptor)
    {
        m_Path = m_Folder.Path() / "captured.txt";
        FlushStream();
        int file = open(m_Path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        m_Saved = dup(m_Descriptor);
        dup2(file, m_Descriptor);
        close(file);
    }
    ~DescriptorCapture() { Finish(); }
    DescriptorCapture(const DescriptorCapture&) = delete;
    DescriptorCapture& operator=(const DescriptorCapture&) = delete;

    std::string Finish()
    {
        if (m_Saved >= 0)
        {
            FlushStream();
            dup2(m_Saved, m_Descriptor);
            close(m_Saved);
            m_Saved = -1;
        }
        return ReadFile(m_Path);
    }

private:
    void FlushStream() { fflush(m_Descriptor == STDERR_FILENO ? stderr : stdout); }

    TempFolder m_Folder;
    std::filesystem::path m_Path;
    int m_Descriptor;
    int m_Saved = -1;
};

// Sets (or with null, removes) an environment variable and puts the old value back afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* old = getenv(name);
        m_HadValue = old != nullptr;
        if (m_HadValue)
            m_OldValue = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_HadValue)
            setenv(m_Name.c_str(), m_OldValue.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_Name;
    std::string m_OldValue;
    bool m_HadValue = false;
};

// Starts every test with an undecided sink and empty hook slots, and leaves the log that way.
class LogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainThread();
        ClearLogState();
    }
    void TearDown() override { ClearLogState(); }

    static void ClearLogState()
    {
        SetLogPrintHook(nullptr);
        SetPreLogHook(nullptr);
        SetPostLogHook(nullptr);
        SetPlayerLogSettingQuery(nullptr);
        ResetLogSink();
    }
};
} // namespace LogTest
