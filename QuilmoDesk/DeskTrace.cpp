/*
 * Formats entry and exit marks into a fixed stack buffer and throws them away. A caught failure is
 * identified by rethrowing the exception in flight, then sent to the debugger output. CTraceScope
 * keeps only the name pointer, so the name must outlive the scope.
 */
#include "DeskTrace.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>
#include <exception>

void DeskTrace(const wchar_t* format, ...) noexcept {
    wchar_t text[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to fit the 256-character buffer rather than overflowing it.
    std::vswprintf(text, sizeof text / sizeof text[0], format, args);
    va_end(args);
    // Deliberately dropped: the marks exist for a debugger build of the sink.
}

CTraceScope::CTraceScope(const wchar_t* name) noexcept : m_name(name) { DeskTrace(L"%ls In", m_name); }

CTraceScope::~CTraceScope() { DeskTrace(L"%ls Out", m_name); }

void DeskTraceCaught(const wchar_t* where) noexcept {
    wchar_t text[512];
    const char* what = "exception of an unknown type";
    try {
        // Rethrowing is the only way to learn the exception's type. Outside a catch block the
        // pointer is null, and the generic text stays.
        if (const std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    // A null `where` prints as "?". `what` is narrow text, hence %hs.
    std::swprintf(text, sizeof text / sizeof text[0], L"QuilmoDesk %ls: %hs\n", where ? where : L"?", what);
    ::OutputDebugStringW(text);
}
