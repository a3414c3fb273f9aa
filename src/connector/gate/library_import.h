// Re-pointing one function a loaded shared library imports.
//
// For repairs of a library we cannot rebuild: the calls that library makes
// to `symbol` go to `replacement` from then on, while every other caller
// (the plug-in itself included) keeps reaching the original.  Works on the
// library's import slots (the GOT entries its PLT and its address-taking
// code read), also when they are read-only after start-up.
#pragma once

namespace dbi {

// Re-points every import of `symbol` in each loaded library whose file name
// contains `libraryName`.  Returns the number of slots changed; 0 when the
// library is not loaded, does not import the symbol, or the processor is
// not one whose relocations are known here.
int ReplaceLibraryImport(const char* libraryName, const char* symbol, void* replacement) noexcept;

}  // namespace dbi
