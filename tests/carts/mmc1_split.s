; MMC1 nametable switch in the middle of the picture: the top shows
; nametable RAM page 0 (tile 1, colour 1), the bottom page 1 (tile 2,
; colour 2), changed with single-screen mirroring while rendering is on.

.include "shell.inc"

.segment "HEADER"
    .byte "NES", $1A
    .byte 8, 0          ; 8 x 16 KB PRG, CHR RAM
    .byte $10, $00      ; mapper 1
    .byte 0, 0, 0, 0, 0, 0, 0, 0

.segment "ZEROPAGE"
frame_flag: .res 1

.segment "CODE"

; Writes A (five bits) to the MMC1 control register.
set_control:
    ldx #5
@bit:
    sta $8000
    lsr a
    dex
    bne @bit
    rts

wait_vbl:
    bit $2002
    bpl wait_vbl
    rts

; Fills 1 KB of nametable at $2000 (what single-screen mirroring shows) with A.
fill_nt:
    pha
    lda #$20
    sta $2006
    lda #$00
    sta $2006
    pla
    ldx #0
    ldy #4
@f: sta $2007
    inx
    bne @f
    dey
    bne @f
    rts

reset:
    CART_START
    jsr wait_vbl
    jsr wait_vbl
    ; CHR RAM: tile 1 solid colour 1, tile 2 solid colour 2
    lda #$00
    sta $2006
    lda #$10
    sta $2006
    ldx #8
    lda #$FF
@t1: sta $2007          ; tile 1, low plane
    dex
    bne @t1
    ldx #8
    lda #$00
@t1h: sta $2007         ; tile 1, high plane
    dex
    bne @t1h
    ldx #8
@t2: sta $2007          ; tile 2, low plane
    dex
    bne @t2
    ldx #8
    lda #$FF
@t2h: sta $2007         ; tile 2, high plane
    dex
    bne @t2h
    ; palette: backdrop $0F, colours 1 and 2 = $16 and $2A
    lda #$3F
    sta $2006
    lda #$00
    sta $2006
    lda #$0F
    sta $2007
    lda #$16
    sta $2007
    lda #$2A
    sta $2007
    ; page 0 holds tile 1, page 1 tile 2
    lda #$0C            ; single screen lower, PRG mode 3
    jsr set_control
    lda #1
    jsr fill_nt
    lda #$0D            ; single screen upper
    jsr set_control
    lda #2
    jsr fill_nt
    lda #$80
    sta $2000           ; NMI on
main:
    lda #0
    sta frame_flag
@w: lda frame_flag
    beq @w
    lda #$0C            ; top of the picture: page 0
    jsr set_control
    bit $2002
    lda #0
    sta $2005
    sta $2005
    lda #$0A            ; background on
    sta $2001
    ldx #20             ; about 100 lines
    ldy #0
@d: dey
    bne @d
    dex
    bne @d
    lda #$0D            ; the rest: page 1
    jsr set_control
    jmp main

nmi:
    inc frame_flag
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
