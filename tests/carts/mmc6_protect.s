; MMC6 work-RAM protection matrix. NES 2.0 header, mapper 4 submapper 1
; (the MMC6 marking), 256 KB PRG, 8 KB CHR.
;
; For each case {bank select, $A001 value} it fills $7000/$7200 with $11/$22
; and clears $7001/$7201 with the RAM fully open, then selects the case,
; writes $33 to $7001 and $44 to $7201, reads $7000 and $7200, reopens the
; RAM and reads $7001 and $7201. The four bytes per case go to $0300 + 4i.
; The reads come last after the $44 write, so a read that gets the bus
; latch reads $44. $02FF = $A5 marks the end.

.include "shell.inc"

.segment "HEADER"
    .byte "NES", $1A
    .byte 16            ; 16 x 16 KB PRG
    .byte 1             ; 1 x 8 KB CHR
    .byte $42           ; mapper 4 (low nibble), battery
    .byte $08           ; NES 2.0
    .byte $10           ; submapper 1
    .byte 0, 0, 0, 0, 0, 0, 0

.segment "ZEROPAGE"
case_i:  .res 1

.segment "CODE"

cases:      ; bank select, $A001
    .byte $00, $F0
    .byte $20, $F0
    .byte $20, $B0
    .byte $20, $30
    .byte $20, $20
    .byte $20, $00
    .byte $20, $C0
    .byte $20, $50
    .byte $60, $F0
CASE_COUNT = 9

open_all:
    lda #$20
    sta $8000
    lda #$F0
    sta $A001
    rts

reset:
    CART_START
    ; Right after reset the RAM is closed: both reads give the bus latch,
    ; the last value written at $2000 or above ($00 just above).
    lda $7000
    sta $02F0
    lda #$5A
    sta $4018           ; unmapped: only sets the bus latch
    lda $7200
    sta $02F1

    ldx #0
    stx case_i
case_loop:
    jsr open_all
    lda #$11
    sta $7000
    lda #$22
    sta $7200
    lda #0
    sta $7001
    sta $7201
    lda case_i
    asl a
    tax
    lda cases, x
    sta $8000
    lda cases + 1, x
    sta $A001
    lda #$33
    sta $7001
    lda #$44
    sta $7201
    lda case_i
    asl a
    asl a
    tay
    lda $7000
    sta $0300, y
    lda $7200
    sta $0301, y
    jsr open_all
    lda $7001
    sta $0302, y
    lda $7201
    sta $0303, y
    inc case_i
    lda case_i
    cmp #CASE_COUNT
    bne case_loop

    ; 1 KB mirrored four times over $7000-$7FFF; $6000-$6FFF is not RAM.
    jsr open_all
    lda #$66
    sta $7C05
    lda $7005
    sta $0340
    lda $7405
    sta $0341
    lda $7805
    sta $0342
    lda #$77
    sta $6005           ; ignored
    lda $7005
    sta $0343
    lda $6005           ; bus latch: $77 from the write above
    sta $0344

    ; The save routine's sequence: open for writing ($F0), write, close
    ; ($30), open for reading ($B0), read back.
    lda #$F0
    sta $A001
    lda #$99
    sta $7210           ; upper half
    lda #$30
    sta $A001
    lda #$AA
    sta $7211           ; closed: the upper half is write-protected
    lda #$B0
    sta $A001
    lda $7210
    sta $0345
    lda $7211
    sta $0346

    CART_DONE

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
