; MMC3 cartridge that keeps every unit busy, for save-state runs: rendering
; on with sprites fetched from $1000 (the MMC3 counter clocks every line), an
; MMC3 IRQ every 20 lines that moves a bank and a pulse period, OAM DMA and
; scroll writes in the NMI, and a pulse channel playing.

.segment "HEADER"
    .byte "NES", $1A
    .byte 16, 1         ; 16 x 16 KB PRG, 1 x 8 KB CHR
    .byte $40, $00      ; mapper 4
    .byte 0, 0, 0, 0, 0, 0, 0, 0

.segment "CHARS"
    .repeat 512, i
    .byte i & $FF, (i * 7) & $FF, $F0, $0F, $AA, $55, $FF, $00
    .byte $00, $FF, $55, $AA, $0F, $F0, (i * 3) & $FF, i & $FF
    .endrepeat

.segment "ZEROPAGE"
frames: .res 1
irqs:   .res 1

.segment "CODE"

reset:
    sei
    cld
    ldx #$FF
    txs
    bit $2002
@vbl1:
    bit $2002
    bpl @vbl1
@vbl2:
    bit $2002
    bpl @vbl2
    lda #$3F            ; palette: entry i = i
    sta $2006
    lda #$00
    sta $2006
    ldx #0
@pal:
    stx $2007
    inx
    cpx #32
    bne @pal
    ldx #0              ; OAM image at $0200: byte i = i
@oam:
    txa
    sta $0200, x
    inx
    bne @oam
    lda #$02
    sta $4014
    lda #20             ; MMC3 IRQ every 20 lines
    sta $C000
    sta $C001
    sta $E001
    lda #$01            ; pulse 1 on
    sta $4015
    lda #$BF
    sta $4000
    lda #$40
    sta $4002
    lda #$09
    sta $4003
    lda #$40            ; no frame IRQ
    sta $4017
    lda #$88            ; NMI on, sprites at $1000
    sta $2000
    lda #$1E
    sta $2001
    cli
loop:
    inc $10
    jmp loop

nmi:
    pha
    inc frames
    lda #$02
    sta $4014
    lda frames
    sta $2005
    lda #0
    sta $2005
    pla
    rti

irq:
    pha
    sta $E000           ; acknowledge
    sta $E001           ; and enable again
    inc irqs
    lda #$06            ; R6: the bank at $8000
    sta $8000
    lda irqs
    and #$0F
    sta $8001
    lda irqs
    sta $4002
    pla
    rti

.segment "VECTORS"
    .word nmi, reset, irq
