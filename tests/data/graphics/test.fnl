tst test.fnt
lab test_labelled.fnt
