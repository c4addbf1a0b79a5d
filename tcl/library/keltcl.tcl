# The bridge's library script, sourced at each installation of the package.
namespace eval ::keltcl {
    variable library $::keltcl_library
}
