#pragma once

class Form1;

// What screen readers are told beyond what the window shows: the panel's controls inside the
// group "Панель управления", "+" and "-" named for what they do, the lamps in Russian, the
// countdown, the interval and the counts at the end of a run spoken as notifications, and
// nothing said for the focus that the panel's controls pass on while it hides.
// prepareAccessibility before the first control is made (Qt keeps the first reader's view
// of a control it makes), installAccessibility once the controls and handlers stand.
void prepareAccessibility();
void installAccessibility(Form1& form);
