mod modern.fnt
dup duplex.fnt
tri triplex.fnt
ita italic.fnt
scr script.fnt
grk greek.fnt
fix #fixed
