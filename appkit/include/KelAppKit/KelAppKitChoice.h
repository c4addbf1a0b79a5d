// A modal alert with up to three buttons.
#pragma once

enum KelAppKitChoice { KelAppKitChoiceDefault, KelAppKitChoiceAlternate, KelAppKitChoiceOther };

// Under KEL_TEST_ALERTS=log the alert is logged ("ALERT: title: message
// [default|alternate|other]") and answered by KEL_TEST_ALERT_CHOICE
// ("default", "alternate" or "other"; default when unset).  A null button
// is left out.
KelAppKitChoice KelAppKit_Choose(const char *title, const char *message, const char *defaultButton,
                                 const char *alternate, const char *other);

#ifdef __OBJC__
@class NSArray, NSString;
// Runs an open or save panel (an NSSavePanel); the chosen path, or nil when cancelled.  Under
// KEL_TEST_ALERTS=log the panel is logged ("PANEL: title") and answered by
// KEL_TEST_PANEL_PATH (unset or empty: cancelled).
NSString *KelAppKit_RunPathPanel(id panel, NSArray *types);
#endif
