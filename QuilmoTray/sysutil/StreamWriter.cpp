/*
 * Implements the writers. The base class passes bytes and text to whatever stream it points at,
 * and the memory and file writers create and own that stream and point the base at it.
 * TFileWriter::Open prepares the folder, opens the file with retries, and positions it for append
 * or overwrite before it sets the stream. Close clears the base's pointer before it frees the
 * file, so no write reaches a destroyed stream.
 */
#include "sysutil/StreamWriter.h"

#include "sysutil/FileOperations.h"
#include "sysutil/ObjectSecurity.h"
#include "sysutil/TextUtils.h"

#include <new>

namespace qmo {

bool TStreamWriter::WriteBuffer(const void* data, size_t count) { return FStream && FStream->Write(data, count); }

bool TStreamWriter::WriteText(std::wstring_view text) {
    // Empty text writes nothing and succeeds whenever a stream is set.
    if (text.empty()) return FStream != nullptr;
    if (FWideText) return WriteBuffer(text.data(), text.size() * sizeof(wchar_t));
    try {
        const std::string ansi = WideToAnsi(text);
        // If the conversion of non-empty text comes back empty, WideToAnsi failed, so the write
        // counts as failed.
        return !ansi.empty() && WriteBuffer(ansi.data(), ansi.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TStreamWriter::WriteText(std::string_view text) { return WriteBuffer(text.data(), text.size()); }

TMemoryStreamWriter::TMemoryStreamWriter(bool wideText)
    : TStreamWriter(nullptr, wideText), FMemory(std::make_unique<TMemoryStream>()) {
    // The base is built before this member, so it starts with no stream and is pointed at the
    // buffer here.
    SetStream(FMemory.get());
}

TFileWriter::~TFileWriter() { Close(); }

bool TFileWriter::Open(const std::wstring& fileName) {
    if (IsOpen()) Close();
    try {
        size_t slash = fileName.find_last_of(L"\\/");
        if (slash != std::wstring::npos) {
            std::wstring folder = fileName.substr(0, slash + 1);
            if (!IsExistingFolder(folder)) CreateFolderPath(folder, UseSecurityAttributes);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }

    DWORD share = 0;
    if (ShareWrite) share |= FILE_SHARE_WRITE;
    if (ShareRead) share |= FILE_SHARE_READ;
    SECURITY_ATTRIBUTES* attributes = UseSecurityAttributes ? WorldFileSecurityAttributes() : nullptr;
    const DWORD disposition = Append ? OPEN_ALWAYS : CREATE_ALWAYS;
    auto attempt = [&] {
        return qmo::TKernelHandle(::CreateFileW(fileName.c_str(), GENERIC_WRITE, share, attributes, disposition,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    };

    // The file may still be held for a moment: by the program being replaced, a virus scanner,
    // a previous download. Another process holding it open without sharing gives a sharing
    // violation, a file on its way out gives access denied; both are worth waiting for.
    qmo::TKernelHandle handle;
    // With the default of 800 this makes eight attempts 100 ms apart, and any other error stops
    // the waiting at once. One final attempt follows in every case, so a RetryTime below 100 still
    // tries once.
    for (DWORD tries = RetryTime / 100; tries > 0; --tries) {
        handle = attempt();
        if (handle) break;
        DWORD error = ::GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
        PauseMs(100);
    }
    if (!handle) handle = attempt();
    if (!handle) return false;

    try {
        FFile = std::make_unique<TFileStream>(std::move(handle));
    } catch (const std::bad_alloc&) {
        return false;
    }
    FFile->Seek(0, Append ? TSeekOrigin::End : TSeekOrigin::Beginning);
    SetStream(FFile.get());
    return true;
}

void TFileWriter::Close() {
    SetStream(nullptr);
    FFile.reset();
}

bool TFileWriter::Flush() { return FFile && ::FlushFileBuffers(FFile->Handle()) != FALSE; }

} // namespace qmo
