// Stands in for one plug-in library; BRYNDLE_STUB_PLUGIN_NAME is its registration name and
// BRYNDLE_STUB_PLUGIN_STEM the stem of its library and entry. Records that it was
// registered and under whose registrar.
#include "test_record.h"

#include "engine/engine_abi.h"

#define BRYNDLE_JOIN(a, b, c) a##b##c
#define BRYNDLE_REGISTER_NAME(name) BRYNDLE_JOIN(bryndle_plugin_, name, _register)

extern "C" void BRYNDLE_REGISTER_NAME(BRYNDLE_STUB_PLUGIN_STEM)(BryndlePluginRegistrar* registrar) {
  const auto* fake = reinterpret_cast<const bryndle::runner::test::FakeRegistrar*>(registrar);
  bryndle::runner::test::Record("plugin %s registrar-for=%s", BRYNDLE_STUB_PLUGIN_NAME,
                                fake ? fake->name : "(none)");
}
