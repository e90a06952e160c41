; Frame length with rendering off, then on. The first 10 frames run with
; rendering off; then the background is switched on during vertical blank
; and the CPU idles. $02FF = $A5 once rendering is on.

.include "shell.inc"

.segment "HEADER"
    .byte "NES", $1A
    .byte 2, 1          ; 32 KB PRG, 8 KB CHR
    .byte $01, $00      ; mapper 0, vertical mirroring
    .byte 0, 0, 0, 0, 0, 0, 0, 0

.segment "CHARS"
    .res 16, $FF        ; tile 0: solid colour 3
    .res $2000 - 16, 0

.segment "CODE"

wait_vbl:
    bit $2002
    bpl wait_vbl
    rts

reset:
    CART_START
    ldx #10
@frames:
    jsr wait_vbl
    dex
    bne @frames
    lda #$08            ; background on, left column clipped
    sta $2001
    lda #$A5
    sta $02FF
idle:
    jmp idle

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
