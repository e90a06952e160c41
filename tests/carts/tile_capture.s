; A busy picture for the tile capture: a background of varied tiles and
; attributes scrolled by fine X = 3, 8x16 sprites flipped every way and some
; behind the background, and palette writes in the middle of every frame
; (with rendering briefly off), the second one with greyscale and the left
; eight columns clipped. CHR ROM patterns are arithmetic, so every tile
; differs. Rendering comes back on in the middle of a line, where the
; pipeline holds stale fetches: such a line starts with rendering off.

.include "shell.inc"

.segment "HEADER"
    .byte "NES", $1A
    .byte 2, 1          ; 32 KB PRG, 8 KB CHR
    .byte $00, $00      ; mapper 0, horizontal mirroring
    .byte 0, 0, 0, 0, 0, 0, 0, 0

.segment "CHARS"
.repeat 512, n
  .repeat 8, r
    .byte <(n * 7 + r * 13 + (n >> 3))
  .endrepeat
  .repeat 8, r
    .byte <((n * 11 + r * 5) ^ $5A)
  .endrepeat
.endrepeat

.segment "ZEROPAGE"
frame_flag: .res 1
frame_no:   .res 1
tmp:        .res 2

.segment "BSS"
.segment "CODE"

palette:
    .byte $0F, $01, $11, $21,  $0F, $06, $16, $26,  $0F, $09, $19, $29,  $0F, $0C, $1C, $2C
    .byte $0F, $14, $24, $34,  $0F, $17, $27, $37,  $0F, $1A, $2A, $3A,  $0F, $02, $12, $22

; 16 sprites: Y, tile, attribute, X. Attributes cover the palettes, both
; flips and the behind-background bit.
sprites:
    .byte  20, $10, $00,  10,   20, $13, $41,  40,   20, $24, $82,  70,   20, $37, $C3, 100
    .byte  60, $40, $20, 130,   60, $51, $61, 160,   60, $62, $A2, 190,   60, $75, $E3, 220
    .byte 110, $88, $00,   4,  110, $99, $40,  30,  110, $AA, $80,  58,  110, $BB, $C0,  90
    .byte 170, $CC, $21, 120,  170, $DD, $62, 150,  170, $EE, $A3, 180,  170, $FF, $E0, 240

wait_vbl:
    bit $2002
    bpl wait_vbl
    rts

; Delay of about 5 * 256 * X cycles.
delay:
    ldy #0
@inner:
    dey
    bne @inner
    dex
    bne delay
    rts

; Keeps rendering off for more than one whole line (about 170 cycles), so
; the line on which it comes back on was off at its start.
off_a_line:
    ldx #32
@d: dex
    bne @d
    rts

load_palette:
    lda #$3F
    sta $2006
    lda #$00
    sta $2006
    ldx #0
@p: lda palette, x
    sta $2007
    inx
    cpx #32
    bne @p
    rts

; Background on from the top of nametable 0 with fine X = 3.
set_scroll:
    bit $2002
    lda #$20
    sta $2006
    lda #$00
    sta $2006
    lda #3
    sta $2005
    lda #0
    sta $2005
    rts

reset:
    CART_START
    jsr wait_vbl
    jsr wait_vbl

    ; Nametables 0 and 1: tile (i * 3 + i / 32) & $FF, attributes i * $1B.
    lda #$20
    sta $2006
    lda #$00
    sta $2006
    lda #0
    sta tmp
    sta tmp + 1
    ldy #8              ; 8 pages of 256 bytes: $2000-$27FF
@fill:
    ldx #0
@row:
    lda tmp
    sta $2007
    clc
    adc #3
    sta tmp
    inx
    bne @row
    inc tmp
    dey
    bne @fill
    ; attribute tables of both nametables
    lda #$23
    jsr fill_attr
    lda #$27
    jsr fill_attr

    jsr load_palette
    ldx #63
@spr:
    lda sprites, x
    sta $0200, x
    dex
    bpl @spr
    ldx #64             ; the rest of OAM off screen
    lda #$F0
@off:
    sta $0200, x
    inx
    bne @off

    lda #$A0            ; NMI on, 8x16 sprites, background at $0000
    sta $2000

main:
    lda #0
    sta frame_flag
@wait:
    lda frame_flag
    beq @wait
    ; vertical blank: sprites, palette, scroll, rendering on
    lda #$02
    sta $4014
    jsr load_palette
    jsr set_scroll
    lda #$1E
    sta $2001
    inc frame_no
    ; move the sprites a little every frame
    ldx #0
@move:
    lda $0203, x
    clc
    adc #1
    sta $0203, x
    inx
    inx
    inx
    inx
    cpx #64
    bne @move

    ; about 60 lines into the picture: change a background colour
    ldx #10
    jsr delay
    lda #$00
    sta $2001
    lda #$3F
    sta $2006
    lda #$05
    sta $2006
    lda frame_no
    and #$3F
    sta $2007
    jsr off_a_line
    jsr set_scroll
    lda #$1E
    sta $2001

    ; about 60 lines later: a sprite colour, with greyscale and clipping
    ldx #10
    jsr delay
    lda #$00
    sta $2001
    lda #$3F
    sta $2006
    lda #$17
    sta $2006
    lda #$30
    sta $2007
    jsr off_a_line
    jsr set_scroll
    lda #$19
    sta $2001
    jmp main

fill_attr:
    sta $2006
    lda #$C0
    sta $2006
    ldx #0
    lda #0
@a: sta $2007
    clc
    adc #$1B
    inx
    cpx #64
    bne @a
    rts

nmi:
    inc frame_flag
    rti
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
