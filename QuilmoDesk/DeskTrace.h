// Entry and exit marks of the band's COM methods and window procedure. The sink formats each text
// and drops it: marks cost one format and show nowhere. Callable from any thread.
#pragma once

void DeskTrace(const wchar_t* format, ...) noexcept;

// A failure a boundary caught (inside the catch block): unlike the marks it is not dropped but
// goes to the debugger output, so a band that misbehaves inside Explorer leaves a trace.
void DeskTraceCaught(const wchar_t* where) noexcept;

// Marks "<name> In" at construction and "<name> Out" when the scope ends.
class CTraceScope {
public:
    explicit CTraceScope(const wchar_t* name) noexcept;
    ~CTraceScope();
    CTraceScope(const CTraceScope&) = delete;
    CTraceScope& operator=(const CTraceScope&) = delete;

private:
    const wchar_t* m_name;
};
