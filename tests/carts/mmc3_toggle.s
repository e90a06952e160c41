; Rendering switched off and on again all through the picture, at times that
; drift from frame to frame, over 64 sprites spread across the screen, with
; the MMC3 scanline counter raising IRQs. Each frame uses another pattern
; table layout: sprites at $1000, background at $1000, 8x16 sprites, both
; tables at $1000. A line where rendering comes back on resumes its sprite
; pixels where they stopped, and an A12 rise after a long low period (such
; as in the sprite fetches just after rendering is back) clocks the counter.

.include "shell.inc"

.segment "HEADER"
    .byte "NES", $1A
    .byte 16, 1         ; 16 x 16 KB PRG, 1 x 8 KB CHR
    .byte $40, $00      ; mapper 4
    .byte 0, 0, 0, 0, 0, 0, 0, 0

.segment "CHARS"
.repeat 512, n
  .repeat 8, r
    .byte <(n * 5 + r * 29 + (n >> 2))
  .endrepeat
  .repeat 8, r
    .byte <((n * 13 + r * 3) ^ $A5)
  .endrepeat
.endrepeat

.segment "ZEROPAGE"
frame_no:  .res 1
irq_count: .res 1
phase:     .res 1
tmp:       .res 1

.segment "CODE"

palette:
    .byte $0F, $01, $11, $21,  $0F, $06, $16, $26,  $0F, $09, $19, $29,  $0F, $0C, $1C, $2C
    .byte $0F, $14, $24, $34,  $0F, $17, $27, $37,  $0F, $1A, $2A, $3A,  $0F, $02, $12, $22

; $2000 of each frame, NMI on: sprites at $1000, background at $1000,
; 8x16 sprites, both tables at $1000.
layouts:
    .byte $88, $90, $A0, $98

wait_vbl:
    bit $2002
    bpl wait_vbl
    rts

nmi:
    pha
    txa
    pha
    lda #$02
    sta $4014
    bit $2002
    lda #0
    sta $2006
    sta $2006
    sta $2005
    sta $2005
    inc frame_no
    lda frame_no
    and #3
    tax
    lda layouts, x
    sta $2000
    lda frame_no        ; a counter period of 1 to 16 lines
    and #15
    sta $C000
    sta $C001
    ; the sprites drift right
    ldx #0
@move:
    inc $0203, x
    inx
    inx
    inx
    inx
    bne @move
    pla
    tax
    pla
    rti

irq:
    pha
    sta $E000           ; acknowledge
    sta $E001           ; and enable again
    inc irq_count
    pla
    rti

reset:
    CART_START
    lda #$40            ; no APU frame IRQ
    sta $4017
    jsr wait_vbl
    jsr wait_vbl

    ; nametable 0: tile i * 7, attributes i * $39
    lda #$20
    sta $2006
    lda #$00
    sta $2006
    ldx #0
    ldy #4
@fill:
    stx tmp
    txa
    asl a
    asl a
    asl a
    sec
    sbc tmp             ; x * 7
    sta $2007
    inx
    bne @fill
    dey
    bne @fill
    lda #$23
    sta $2006
    lda #$C0
    sta $2006
    ldx #0
@attr:
    stx tmp
    txa
    asl a
    asl a
    asl a
    adc tmp
    sta $2007           ; roughly x * 9, varied bits
    inx
    cpx #64
    bne @attr

    lda #$3F
    sta $2006
    lda #$00
    sta $2006
    ldx #0
@pal:
    lda palette, x
    sta $2007
    inx
    cpx #32
    bne @pal

    ; 64 sprites: Y = i * 3 + 4, tile i * 5, attribute i & $E3, X = i * 37
    ldx #0
    ldy #0
@spr:
    tya
    sta tmp
    asl a
    adc tmp
    adc #4
    sta $0200, x
    tya
    asl a
    asl a
    adc tmp
    sta $0201, x
    tya
    and #$E3
    sta $0202, x
    tya
    asl a
    asl a
    asl a
    asl a
    asl a
    adc tmp
    adc tmp
    adc tmp
    adc tmp
    adc tmp
    sta $0203, x
    inx
    inx
    inx
    inx
    iny
    cpy #64
    bne @spr

    lda #0
    sta $A000           ; vertical mirroring
    lda #4
    sta $C000
    sta $C001
    sta $E001
    cli
    jsr wait_vbl
    lda #$88
    sta $2000

; Rendering off for 2 to 33 loop turns, then on for 3 to 66; both lengths
; step through their range as the toggles go on, and the start of the cycle
; moves with the frame.
main:
    lda #0
    sta $2001
    inc phase
    lda phase
    and #31
    tax
    inx
@off:
    dex
    bne @off
    lda #$1E
    sta $2001
    lda phase
    eor frame_no
    and #63
    tax
    inx
    inx
    inx
@on:
    dex
    bne @on
    jmp main

.segment "VECTORS"
    .word nmi, reset, irq
