/*
 * Wraps one archive file around a type-specific frame made by the process-wide manager. The
 * constructor picks the type from the extension. Each public operation clears FLastError, checks
 * its preconditions and delegates to the frame inside a try block. It turns EArchiveError
 * messages, standard exception texts and unknown exceptions into one formatted error text. A
 * failed operation returns false and never lets an exception escape.
 */
#include "archive/Archive.h"

#include "archive/ArchiveError.h"
#include "archive/ArchiveManager.h"
#include "sysutil/FileOperations.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"

#include <windows.h>

namespace {

const wchar_t kNotInitialized[] = L"Archives Class is not initialized to specific type!";
const wchar_t kUnknownType[] = L"unknown value in parameter AArchiveType!";

// Both parts are optional. ErrorText(L"Fail", L"x") gives the prefix, ": \r\n", then Function
// "Fail" - x. With both parts empty, only the prefix is returned.
std::wstring ErrorText(const wchar_t* function, const std::wstring& message) {
    std::wstring text = L"Internal error in module \"ArchivesClass\"";
    const bool hasFunction = function && *function;
    if (hasFunction || !message.empty()) text += L": \r\n";
    if (hasFunction) text += L"Function \"" + std::wstring(function) + L"\"";
    if (!message.empty()) {
        if (hasFunction) text += L" - ";
        text += message;
    }
    return text;
}

} // namespace

// Failure is silent here. With id 0 or an unavailable type, FArchiveType stays 0 and there is no
// frame, so later operations fail with kNotInitialized.
TArchive::TArchive(std::wstring fileName) : FFileName(std::move(fileName)) {
    const int id = TypeFromExtension(FFileName);
    if (id != 0 && TArchiveManager::Instance().Available(id)) (void)SetArchiveType(id);
}

TArchive::~TArchive() = default;

int TArchive::TypeFromExtension(const std::wstring& fileName) {
    // The dot must come after the last separator of either kind. In "C:\dir.v2\file" the dot lies
    // in a folder name, so the result is 0.
    const size_t dot = fileName.rfind(L'.');
    const size_t slash = fileName.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return 0;
    const std::wstring extension = UpperAllLetters(fileName.substr(dot));
    const TArchiveManager& manager = TArchiveManager::Instance();
    for (int i = 0; i < manager.Count(); ++i)
        if (extension == L"." + UpperAllLetters(manager.Item(i).Name)) return manager.Item(i).Id;
    return 0;
}

void TArchive::SetFileName(std::wstring fileName) {
    // An unchanged name keeps the frame's open state. Any other name forces the next operation to
    // open the file again.
    if (fileName == FFileName) return;
    FFileName = std::move(fileName);
    if (FFrame) FFrame->MarkNotOpened();
}

void TArchive::Fail(const wchar_t* function, const std::wstring& message) { FLastError = ErrorText(function, message); }

bool TArchive::SetArchiveType(int id) {
    FLastError.clear();
    TArchiveManager& manager = TArchiveManager::Instance();
    if (!manager.Exists(id)) {
        Fail(L"SetArchiveType", kUnknownType);
        return false;
    }
    // Same type with a frame present keeps that frame, and whatever it has opened.
    if (id == FArchiveType && FFrame) return true;
    // The old frame is dropped before the availability check, so a failed switch leaves the
    // archive with no type at all.
    FFrame.reset();
    FArchiveType = 0;
    if (!manager.Available(id)) {
        Fail(L"SetArchiveType", L"required ArchiveType is not available!");
        return false;
    }
    try {
        // CreateFrame gives nullptr for an unregistered id or a missing factory. A throwing
        // factory is traced and also ends with no frame.
        FFrame = manager.CreateFrame(id, *this);
    } catch (...) {
        TraceCaught(L"TArchive.SetArchiveType");
        FFrame.reset();
    }
    if (!FFrame) {
        Fail(L"SetArchiveType", L"Create Instance of archive error!");
        return false;
    }
    FArchiveType = id;
    return true;
}

bool TArchive::LoadArchiveContents(std::vector<std::wstring>* names) {
    FLastError.clear();
    if (!names) {
        Fail(L"LoadArchiveContents", L"parameter ResFileNames (TStrings) is nil!");
        return false;
    }
    // The list is cleared on entry and again on failure, so the caller never sees a partial list.
    names->clear();
    if (!FFrame) {
        Fail(L"LoadArchiveContents", kNotInitialized);
        return false;
    }
    try {
        FFrame->ListContents(*names);
        return true;
    } catch (const EArchiveError& e) {
        Fail(L"LoadArchiveContents", e.Message());
    } catch (const std::exception& e) {
        // Each char is widened on its own, with no code page conversion.
        Fail(L"LoadArchiveContents", std::wstring(e.what(), e.what() + std::char_traits<char>::length(e.what())));
    } catch (...) {
        TraceCaught(L"TArchive.LoadArchiveContents");
        // An exception of unknown type leaves only the prefix and the function name.
        Fail(L"LoadArchiveContents", L"");
    }
    names->clear();
    return false;
}

bool TArchive::DecompressToDir(const std::wstring& folder, const std::wstring& filter, bool grantAccess) {
    FLastError.clear();
    if (folder.empty()) {
        Fail(L"DecompressToDir", L"parameter TargetDit (string) is empty!");
        return false;
    }
    if (!FFrame) {
        Fail(L"DecompressToDir", kNotInitialized);
        return false;
    }
    try {
        FFrame->ExtractAll(folder, filter);
        if (grantAccess) {
            std::wstring target = folder;
            // The empty folder was refused above, so back() has a character.
            if (target.back() != L'\\') target += L'\\';
            std::vector<std::wstring> names;
            // Every listed name is passed on, even those a filter left unextracted.
            FFrame->ListContents(names);
            for (const auto& name : names) GrantEveryoneFullAccess(target + name);
        }
        return true;
    } catch (const EArchiveError& e) {
        Fail(L"DecompressToDir", e.Message());
    } catch (const std::exception& e) {
        Fail(L"DecompressToDir", std::wstring(e.what(), e.what() + std::char_traits<char>::length(e.what())));
    } catch (...) {
        TraceCaught(L"TArchive.DecompressToDir");
        Fail(L"DecompressToDir", L"");
    }
    return false;
}

// A query, yet it still clears FLastError and sets it for an unknown id.
bool TArchive::ArchiveIsAvailable(int id) {
    FLastError.clear();
    TArchiveManager& manager = TArchiveManager::Instance();
    if (!manager.Exists(id)) {
        Fail(L"ArchiveIsAvailable", kUnknownType);
        return false;
    }
    return manager.Available(id);
}

std::wstring TArchive::ArchiveTypeName(int id) {
    FLastError.clear();
    TArchiveManager& manager = TArchiveManager::Instance();
    if (!manager.Exists(id)) {
        Fail(L"ArchiveTypeName", kUnknownType);
        return {};
    }
    return manager.Name(id);
}
