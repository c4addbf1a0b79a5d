# The package lies in the framework: this file in its Resources folder, the
# library one folder up.
package ifneeded KelTcl 5.1 [list load [file join $dir .. libKelTcl.so] Keltcl]
