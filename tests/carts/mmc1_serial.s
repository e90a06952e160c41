; MMC1 serial port and PRG modes on a 128 KB board with CHR RAM. Results go
; to $0300 + i, $02FF = $A5 marks the end.

.include "shell.inc"

.segment "HEADER"
    .byte "NES", $1A
    .byte 8, 0          ; 8 x 16 KB PRG, CHR RAM
    .byte $10, $00      ; mapper 1
    .byte 0, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"

; Writes the low five bits of A to the register at ($00), bit 0 first.
write5:
    ldy #0
    ldx #5
@bit:
    sta ($00), y
    lsr a
    dex
    bne @bit
    rts

.macro MMC1 reg, value
    lda #<reg
    sta $00
    lda #>reg
    sta $01
    lda #value
    jsr write5
.endmacro

reset:
    sei
    cld
    ldx #$FF
    txs

    ; Reset layout: mode 3, bank 0 at $8000, the last bank at $C000.
    lda $8000
    sta $0300
    lda $F000
    sta $0301

    ; Five writes 1, 0, 1, 0, 0 to $E000 select PRG bank 5.
    MMC1 $E000, 5
    lda $8000
    sta $0302

    ; Two bits, then a write with bit 7 set: the bits are dropped and mode 3
    ; forced; the next five bits select bank 3.
    lda #1
    sta $E000
    sta $E000
    lda #$80
    sta $8000
    MMC1 $E000, 3
    lda $8000
    sta $0303

    ; Mode 2 with bank 7 selected: $8000 fixed to bank 0, $C000 bank 7.
    MMC1 $E000, 7
    MMC1 $8000, $08
    lda $8000
    sta $0304
    lda $F000
    sta $0305

    ; 32 KB mode with bank 7: the pair 6/7 ($8000 shows bank 6).
    MMC1 $8000, $00
    lda $8000
    sta $0306

    ; Reset bit: back to mode 3 (bank 7 still selected: $8000 shows 7).
    lda #$80
    sta $8000
    lda $B000
    sta $0307

    ; PRG RAM: bit 4 of the PRG register disables it (reads give the bus
    ; latch, the last value written at $2000 or above).
    lda #$5C
    sta $6000
    MMC1 $E000, $17     ; bank 7, RAM disabled
    lda #$C3
    sta $6000           ; ignored, but sets the bus latch
    lda $6000
    sta $0308
    MMC1 $E000, $07     ; RAM enabled
    lda $6000
    sta $0309

    CART_DONE

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
