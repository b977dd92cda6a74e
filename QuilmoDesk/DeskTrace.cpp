#include "DeskTrace.h"

#include <cstdarg>
#include <cwchar>

void DeskTrace(const wchar_t* format, ...) noexcept {
    wchar_t text[256];
    va_list args;
    va_start(args, format);
    std::vswprintf(text, sizeof text / sizeof text[0], format, args);
    va_end(args);
    // Deliberately dropped: the marks exist for a debugger build of the sink.
}

CTraceScope::CTraceScope(const wchar_t* name) noexcept : m_name(name) {
    DeskTrace(L"%ls In", m_name);
}

CTraceScope::~CTraceScope() {
    DeskTrace(L"%ls Out", m_name);
}
