// torvex_interface: the GPU motion-compensation library libtorvex.kelmar.so, opened at run time, and the
// three entry points the engine calls in it.
//
// The library's state is process-wide: every interface that found the entry points is one user of it, and
// CloseTORVEX runs only when the last user closes, so that one adapter going away leaves the others working.
#ifndef ORVANE_LFRC_BACKENDS_TORVEX_INTERFACE_H
#define ORVANE_LFRC_BACKENDS_TORVEX_INTERFACE_H

#include <torvex/torvex.h>

namespace orvanelib {

constexpr const char* kTorvexLibrary = "libtorvex.kelmar.so";

struct torvex_interface {
  // The signatures the library's header declares (doMCx2's result is not consulted).
  using OpenTORVEXFn = decltype(&::OpenTORVEX);
  using CloseTORVEXFn = decltype(&::CloseTORVEX);
  using doMCx2Fn = decltype(&::doMCx2);

  void* handle = nullptr;  // the dynamic loader's handle, closed by Close
  OpenTORVEXFn OpenTORVEX = nullptr;
  CloseTORVEXFn CloseTORVEX = nullptr;
  doMCx2Fn doMCx2 = nullptr;

  torvex_interface() = default;
  ~torvex_interface() { Close(); }
  torvex_interface(const torvex_interface&) = delete;
  torvex_interface& operator=(const torvex_interface&) = delete;

  // Opens libtorvex.kelmar.so and looks up the entry points; true when all three were found. Already
  // loaded: true at once.
  bool OpenTorvexLib() { return OpenLib(kTorvexLibrary); }
  // The same for a library of another name.
  bool OpenLib(const char* name);
  // All three entry points present.
  bool loaded() const { return OpenTORVEX != nullptr && CloseTORVEX != nullptr && doMCx2 != nullptr; }
  // Leaves the library: CloseTORVEX when this was its last user, then the handle is closed and cleared.
  void Close();

  // Interfaces that currently hold the entry points (process-wide).
  static int users();

 private:
  bool user_ = false;
};

}  // namespace orvanelib

#endif
