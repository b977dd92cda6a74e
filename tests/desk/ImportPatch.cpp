/*
 * Finds a named import of a loaded module and redirects the address the module calls through.
 * PatchImport walks the ordinary import descriptors first, then the delay-load ones, takes those
 * whose DLL name matches case-insensitively, and hands each pair of name table and address table
 * to PatchSlot. PatchSlot matches the function by name and writes the new address with page
 * protection lifted for the write. The first match returns the old address, so a caller can undo
 * the change by patching again with that value.
 */
#include "ImportPatch.h"

#include <cstring>

namespace {

// One table of names and its slots: the slot of functionName gets the replacement.
void* PatchSlot(BYTE* base, const IMAGE_THUNK_DATA* names, IMAGE_THUNK_DATA* slots, const char* functionName,
                void* replacement) {
    // Both tables end at a zero entry and run in step: the name at index i belongs to the address
    // slot at index i.
    for (; names->u1.AddressOfData; ++names, ++slots) {
        // Imports by ordinal carry no name to compare, so they are skipped.
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), functionName) != 0) continue;
        DWORD old = 0;
        ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
        void* previous = reinterpret_cast<void*>(slots->u1.Function);
        slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
        ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
        return previous;
    }
    return nullptr;
}

} // namespace

void* PatchImport(HMODULE module, const char* dllName, const char* functionName, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress != 0) {
        for (auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name;
             ++desc) {
            // A DLL may be listed in more than one descriptor, so a descriptor without the
            // function moves the search on instead of ending it.
            if (_stricmp(reinterpret_cast<const char*>(base + desc->Name), dllName) != 0) continue;
            if (void* previous =
                    PatchSlot(base, reinterpret_cast<const IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk),
                              reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk), functionName, replacement))
                return previous;
        }
    }
    // Libraries bound at their first call: the slot holds the binding thunk until then.
    const IMAGE_DATA_DIRECTORY& delayed = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
    // Without a delay-load directory no other table is left to search.
    if (delayed.VirtualAddress == 0) return nullptr;
    for (auto* desc = reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(base + delayed.VirtualAddress);
         desc->DllNameRVA; ++desc) {
        if (_stricmp(reinterpret_cast<const char*>(base + desc->DllNameRVA), dllName) != 0) continue;
        if (void* previous = PatchSlot(base, reinterpret_cast<const IMAGE_THUNK_DATA*>(base + desc->ImportNameTableRVA),
                                       reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->ImportAddressTableRVA),
                                       functionName, replacement))
            return previous;
    }
    return nullptr;
}
