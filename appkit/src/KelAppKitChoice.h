// A modal alert with up to three buttons.
#pragma once

enum KelAppKitChoice { KelAppKitChoiceDefault, KelAppKitChoiceAlternate, KelAppKitChoiceOther };

// Under KEL_TEST_ALERTS=log the alert is logged ("ALERT: title: message
// [default|alternate|other]") and answered by KEL_TEST_ALERT_CHOICE
// ("default", "alternate" or "other"; default when unset).  A null button
// is left out.
KelAppKitChoice KelAppKit_Choose(const char *title, const char *message, const char *defaultButton,
                                 const char *alternate, const char *other);
