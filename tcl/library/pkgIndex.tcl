# The package lies in the framework: this file in its Resources folder, the
# library one folder up.  The path is normalised so that the loaded library
# is named by its real place inside the framework.
package ifneeded KelTcl 5.1 [list load [file normalize [file join $dir .. libKelTcl.so]] Keltcl]
