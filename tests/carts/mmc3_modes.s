; MMC3 PRG and CHR banking modes: 256 KB PRG whose unused bytes hold their
; bank number, 8 KB CHR ROM whose 1 KB banks are filled with their number.
; CHR is read back through $2006/$2007 with rendering off. Results go to
; $0300 + i, $02FF = $A5 marks the end.

.include "shell.inc"

.segment "HEADER"
    .byte "NES", $1A
    .byte 16, 1         ; 16 x 16 KB PRG, 1 x 8 KB CHR
    .byte $40, $00      ; mapper 4, horizontal mirroring header bit
    .byte 0, 0, 0, 0, 0, 0, 0, 0

.segment "CHARS"
    .res 1024, 0
    .res 1024, 1
    .res 1024, 2
    .res 1024, 3
    .res 1024, 4
    .res 1024, 5
    .res 1024, 6
    .res 1024, 7

.segment "ZEROPAGE"
out: .res 1

.segment "CODE"

; Reads the first byte of each 1 KB pattern window into $0300 + out.
read_chr:
    ldx #0
@win:
    lda $2002           ; reset the $2006 toggle
    txa
    asl a
    asl a
    sta $2006           ; high byte: window * 4
    lda #0
    sta $2006
    lda $2007           ; the buffered read returns the old buffer
    lda $2007
    ldy out
    sta $0300, y
    inc out
    inx
    cpx #8
    bne @win
    rts

.macro SETREG reg, value
    lda #reg
    sta $8000
    lda #value
    sta $8001
.endmacro

reset:
    CART_START
    sta out

    ; Reset values R6 = 0, R7 = 1: banks 0, 1, 30, 31.
    lda $8000
    sta $0340
    lda $A000
    sta $0341
    lda $C000
    sta $0342
    lda $F000
    sta $0343

    ; R6 = 5, R7 = $27 (39, reduced modulo 32 to 7).
    SETREG 6, 5
    SETREG 7, $27
    lda $8000
    sta $0344
    lda $A000
    sta $0345
    ; PRG mode 1: $8000 shows bank 30, $C000 shows R6.
    lda #$46
    sta $8000
    lda $8000
    sta $0346
    lda $C000
    sta $0347
    lda #$06
    sta $8000           ; back to mode 0

    ; CHR: R0 = 3 (even half 2), R1 = 4, R2-R5 = 7, 6, 5, 0.
    SETREG 0, 3
    SETREG 1, 4
    SETREG 2, 7
    SETREG 3, 6
    SETREG 4, 5
    SETREG 5, 0
    jsr read_chr
    ; Inverted: the 1 KB banks at $0000, the 2 KB banks at $1000.
    lda #$80
    sta $8000
    jsr read_chr

    CART_DONE

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
