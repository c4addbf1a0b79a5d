# Read inside the project editor: the lists of a new project, before and
# after a second +load of the plug-in.  The class files end with the
# languages' extensions in the order of the core's dictionary.
set project [[PCProject alloc] init]
proc types {project key} {
    [$project fileTypesForCategoryKey: $key] componentsJoinedByString: ,
}
set keys [[[ZNInterp languageNamesForDefaultLanguageExtensions] allKeys] componentsJoinedByString: ,]
set classes [types $project CLASS_FILES]
set headers [types $project HEADER_FILES]
set others [types $project OTHER_SOURCES]
KelOmnix load
set again [types $project CLASS_FILES]
list classes $classes headers $headers others $others \
    in-order [expr {$classes eq "m,mm,$keys"}] unchanged [expr {$again eq $classes}]
