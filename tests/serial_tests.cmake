# Tests that measure real time run alone, so that the machine's other tests
# do not take the cores they need; they carry the label "long".
set_tests_properties(DisplayWindow.PacingAMinuteInRealTime PROPERTIES RUN_SERIAL TRUE LABELS long)
