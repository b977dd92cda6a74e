// Writers that put bytes and text into a stream: into memory (a request body, a test) or into a
// file (an HTTP download). Each writer is used by one thread at a time and owns the stream it
// created; destroying the writer frees the stream and so closes an open file.
#pragma once

#include "sysutil/Stream.h"

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

namespace qmo {

class TStreamBase {
public:
    TStreamBase() = default;
    virtual ~TStreamBase() = default;
    TStreamBase(const TStreamBase&) = delete;
    TStreamBase& operator=(const TStreamBase&) = delete;
};

// Writes into a stream it does not own (the subclasses own theirs).
class TStreamWriter : public TStreamBase {
public:
    explicit TStreamWriter(TStream* stream = nullptr, bool wideText = false) noexcept
        : FStream(stream), FWideText(wideText) {}

    // Writes the bytes at the stream's position; false when there is no stream or the write fails.
    [[nodiscard]] virtual bool WriteBuffer(const void* data, size_t count);

    // Text as UTF-16 with the wide-text flag, else as 8-bit text in the system ANSI code page
    // (characters it lacks become its default character). No terminating zero is written.
    [[nodiscard]] bool WriteText(std::wstring_view text);
    // 8-bit text exactly as given.
    [[nodiscard]] bool WriteText(std::string_view text);

    [[nodiscard]] bool WideText() const noexcept { return FWideText; }
    void SetWideText(bool wide) noexcept { FWideText = wide; }
    [[nodiscard]] TStream* Stream() const noexcept { return FStream; }

protected:
    void SetStream(TStream* stream) noexcept { FStream = stream; }

private:
    TStream* FStream;
    bool FWideText;
};

// Owns a growable memory buffer; Data() and Size() give the bytes written so far.
class TMemoryStreamWriter : public TStreamWriter {
public:
    explicit TMemoryStreamWriter(bool wideText = false);

    [[nodiscard]] const std::byte* Data() const noexcept { return FMemory->Bytes().data(); }
    [[nodiscard]] size_t Size() const noexcept { return FMemory->Bytes().size(); }
    [[nodiscard]] TMemoryStream& Memory() noexcept { return *FMemory; }

private:
    std::unique_ptr<TMemoryStream> FMemory;
};

// Opens and owns one file at a time.
class TFileWriter : public TStreamWriter {
public:
    TFileWriter() = default;
    ~TFileWriter() override;

    // Off by default: a new file (and any parent folder Open creates) inherits the permissions of
    // its folder. A download written by the elevated updater must not be replaceable by other
    // users before it is run or installed. Set it only where the world group must write the file.
    bool UseSecurityAttributes = false;
    bool ShareWrite = false;
    bool ShareRead = false;
    // Opens an existing file and writes at its end instead of replacing it.
    bool Append = false;
    // How long Open keeps trying while the file is held by someone else, in 100 ms steps.
    DWORD RetryTime = 800;

    // Closes an open file first; creates missing parent folders.
    [[nodiscard]] virtual bool Open(const std::wstring& fileName);
    virtual void Close();
    virtual bool Flush();

    [[nodiscard]] bool IsOpen() const noexcept { return FFile != nullptr; }
    [[nodiscard]] HANDLE Handle() const noexcept { return FFile ? FFile->Handle() : INVALID_HANDLE_VALUE; }

private:
    std::unique_ptr<TFileStream> FFile;
};

} // namespace qmo
