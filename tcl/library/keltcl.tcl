# The bridge's library script, sourced at each installation of the package.
namespace eval ::keltcl {
    variable library $::keltcl_library
}

# Scripts name the bridge's commands without a namespace: bring the exported
# ones into the global namespace (Tcl's own info stays in place).
namespace eval :: {
    namespace import ::keltcl::*
}
