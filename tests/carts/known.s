; Test cartridge for the desktop program: an MMC3 board with 1 KB of
; battery RAM at $7000-$7FFF opened through the MMC6 protect register.
;   - shows a 16-bit frame counter (hex, row 12) and the battery count
;     (row 14, the byte at $7004) and the mode (row 16);
;   - reads the pad at $4016 every frame;
;   - A pressed: battery count + 1, written to battery RAM;
;   - Start pressed: the mode flips, and with it the backdrop colour;
;   - plays a steady tone on pulse 1: period 253, 440.4 Hz, duty 50 %,
;     constant volume 15.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUADDR   = $2006
PPUDATA   = $2007
PPUSCROLL = $2005

.segment "HEADER"
        .byte "NES", $1A, 2, 1, $42, $00   ; 2 x 16 KB PRG, 1 x 8 KB CHR, battery, mapper 4
        .byte 0, 0, 0, 0, 0, 0, 0, 0

.segment "ZEROPAGE"
frame_lo: .res 1
frame_hi: .res 1
pad:      .res 1
pad_prev: .res 1
mode:     .res 1
pressed:  .res 1
nmi_done: .res 1

.segment "CODE"
reset:
        sei
        cld
        ldx #$FF
        txs
        lda #$40
        sta $4017               ; no frame interrupt
        lda #0
        sta PPUCTRL
        sta PPUMASK
        sta $E000               ; MMC3 interrupt off
        sta $A000               ; vertical mirroring
        ; pattern banks 0,2 (2 KB) and 4-7 (1 KB)
        ldx #0
@chr:   txa
        sta $8000
        lda chr_banks,x
        sta $8001
        inx
        cpx #6
        bne @chr
        ; open the battery RAM as the game does: RAM on ($8000 bit 5),
        ; both halves readable and writable ($A001 = $F0)
        lda #$20
        sta $8000
        lda #$F0
        sta $A001
        ; first use: write the mark and a zero count
        ldx #3
@chk:   lda $7000,x
        cmp mark,x
        bne @init
        dex
        bpl @chk
        jmp @marked
@init:  ldx #3
@wm:    lda mark,x
        sta $7000,x
        dex
        bpl @wm
        lda #0
        sta $7004
@marked:
        bit PPUSTATUS
@vb1:   bit PPUSTATUS
        bpl @vb1
@vb2:   bit PPUSTATUS
        bpl @vb2
        ; palette: backdrop blue, colour 1 white
        lda #$3F
        sta PPUADDR
        lda #$00
        sta PPUADDR
        ldx #0
@pal:   lda palette,x
        sta PPUDATA
        inx
        cpx #16
        bne @pal
        ; nametable 0: blank (tile $11 is empty)
        lda #$20
        sta PPUADDR
        lda #$00
        sta PPUADDR
        lda #$11
        ldy #4
        ldx #0
@nt:    sta PPUDATA
        dex
        bne @nt
        dey
        bne @nt
        ; the tone
        lda #$01
        sta $4015
        lda #$BF
        sta $4000
        lda #$08
        sta $4001               ; no sweep
        lda #253
        sta $4002
        lda #$00
        sta $4003
        lda #0
        sta frame_lo
        sta frame_hi
        sta mode
        sta pad_prev
        lda #$80
        sta PPUCTRL             ; NMI on
        lda #$0A
        sta PPUMASK             ; background on, left column too
main:   lda #0
        sta nmi_done
@wait:  lda nmi_done
        beq @wait
        ; the pad, every frame
        lda #1
        sta $4016
        lda #0
        sta $4016
        ldx #8
@rd:    lda $4016
        lsr a
        ror pad
        dex
        bne @rd
        lda pad_prev
        eor #$FF
        and pad
        sta pressed
        lda pad
        sta pad_prev
        lda pressed
        and #$01                ; A
        beq @noa
        inc $7004
@noa:   lda pressed
        and #$08                ; Start
        beq @nos
        lda mode
        eor #1
        sta mode
@nos:   inc frame_lo
        bne main
        inc frame_hi
        jmp main

nmi:    pha
        txa
        pha
        tya
        pha
        lda PPUSTATUS
        ; frame counter at row 12, column 14
        lda #$21
        sta PPUADDR
        lda #$8E
        sta PPUADDR
        lda frame_hi
        jsr put_hex
        lda frame_lo
        jsr put_hex
        ; battery count at row 14, column 15
        lda #$21
        sta PPUADDR
        lda #$CF
        sta PPUADDR
        lda $7004
        jsr put_hex
        ; mode at row 16, column 15 (solid block when 1)
        lda #$22
        sta PPUADDR
        lda #$0F
        sta PPUADDR
        lda mode
        beq @m0
        lda #$10
        jmp @m1
@m0:    lda #$11
@m1:    sta PPUDATA
        ; backdrop: blue in mode 0, green in mode 1
        lda #$3F
        sta PPUADDR
        lda #$00
        sta PPUADDR
        ldx mode
        lda backdrop,x
        sta PPUDATA
        lda #0
        sta PPUSCROLL
        sta PPUSCROLL
        lda #$80
        sta PPUCTRL
        lda #1
        sta nmi_done
        pla
        tay
        pla
        tax
        pla
        rti

put_hex:
        pha
        lsr a
        lsr a
        lsr a
        lsr a
        sta PPUDATA
        pla
        and #$0F
        sta PPUDATA
        rts

irq:    rti

chr_banks: .byte 0, 2, 4, 5, 6, 7
mark:      .byte "CVTC"
palette:   .byte $01, $30, $10, $30, $01, $30, $10, $30
           .byte $01, $30, $10, $30, $01, $30, $10, $30
backdrop:  .byte $01, $1A

.segment "VECTORS"
        .word nmi, reset, irq

.segment "CHARS"
        .include "known_font.inc"
