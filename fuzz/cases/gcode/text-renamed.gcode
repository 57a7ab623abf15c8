Dear lab,
please find the crown attached.
