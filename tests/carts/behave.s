; Behaviour cartridge for the lockstep test: a real NMI-driven loop in the
; game's conventions (bank 30 holds the NMI and IRQ bodies, bank 31 the
; reset code, the stubs, the bank switches and the main loop, bank 29 the
; per-frame slots), with MMC3 and APU interrupts, sound writes, PPU register
; loops, code in RAM, undocumented opcodes and one labelled case for each
; translation fault the test guards against. Labels case_* and code_* mark
; regions; the lockstep test names the case a difference falls in.
.include "game.inc"
    ines_header

frame_wait  = $24           ; counted down by the NMI body
frames      = $25
pad_now     = $26
bank_a000   = $0C
bank_c000   = $0D
bank_shadow = $0E
ptr         = $F0
ptr2        = $F2
irq_vector  = $01CC
ram_code    = $0300

; ---------------------------------------------------------------- bank 30
.segment "BANK30"
.org $8001
    .byte $1E
code_nmi_body:                  ; $8002: entered from the NMI stub, A X Y pushed
    lda #$02
    sta $4014                   ; sprite DMA from $0200
    lda #$00
    sta $2005
    sta $2005
    lda #$88
    sta $2000
    jsr read_pad
    ; MMC3 scanline interrupt for the next frame
    lda #40
    sta IRQ_LATCH
    sta IRQ_RELOAD
    sta IRQ_ON
    ; sound update with bank 29 mapped at $A000, then the selection restored
    lda bank_shadow
    pha
    lda #$67
    sta bank_shadow
    sta BANK_SELECT
    lda #29
    sta BANK_DATA
    jsr $A002                   ; bank 29 slot: sound
    lda #$67
    sta BANK_SELECT
    lda bank_a000
    sta BANK_DATA
    pla
    sta bank_shadow
    sta BANK_SELECT
    inc frames
    lda frame_wait
    beq @done
    dec frame_wait
@done:
    pla
    tay
    pla
    tax
    pla
    rti

read_pad:
    lda #1
    sta $4016
    lda #0
    sta $4016
    ldx #8
@bit:
    lda $4016
    lsr a
    rol pad_now
    dex
    bne @bit
    rts

code_irq_body:                  ; entered from the IRQ stub
    sta IRQ_OFF                 ; acknowledge and disable the MMC3 interrupt
    lda $4015                   ; acknowledge the APU frame interrupt
    jmp (irq_vector)

irq_handler:
    inc $0400
    pla
    tay
    pla
    tax
    pla
    rti

; ---------------------------------------------------------------- bank 29
.segment "BANK29"
.org $A001
    .byte $1D
    jmp sound                   ; $A002
    jmp logic                   ; $A005
    jmp apu_case                ; $A008
sound:
    lda frames
    and #$0F
    ora #$30
    sta $4000
    lda #$08
    sta $4001
    lda frames
    sta $4002
    lda #$00
    sta $4003
    rts
logic:
    lda pad_now
    and #$10                    ; up
    beq @no_up
    dec $0200
@no_up:
    lda pad_now
    and #$20                    ; down
    beq @no_down
    inc $0200
@no_down:
    lda pad_now
    lsr a
    bcc @no_a
    inc $0203
    inc $0203
@no_a:
    rts
apu_case:
case_apu_loop:                  ; an APU write inside a loop
    ldx #3
@loop:
    txa
    sta $4008,x
    sta $4004,x
    dex
    bpl @loop
    rts

; ---------------------------------------------- banks 27 and 28: self switch
; The same code at the same address in both banks: a routine that switches
; its own window and goes on with the other bank's bytes.
.macro self_switch other, mark
    .byte $00
    jmp @start                  ; $A002
@start:
    lda #$67
    sta BANK_SELECT
    lda #other
    sta BANK_DATA               ; the window changes under the running code
    lda #mark
    sta $0401
    rts
.endmacro

.segment "BANK27"
.org $A001
case_selfswitch:
    self_switch 28, $27
.segment "BANK28"
.org $A001
case_selfswitch_b28:
    self_switch 27, $28

; ---------------------------------------------------------------- bank 31
.segment "CODE"
.org $E001
code_reset:
    sei
    cld
    ldx #$FF
    txs
    jsr case_branch             ; first, before any other branch could be mistimed
    lda #$40
    sta $4017                   ; no APU frame interrupt
    ldx #0
    stx $2000
    stx $2001
@vbl1:
    bit $2002
    bpl @vbl1
@vbl2:
    bit $2002
    bpl @vbl2
    ; RAM cleared, bank layout as the game sets it
    lda #0
    tax
@clear:
    sta $00,x
    sta $0200,x
    sta $0300,x
    sta $0400,x
    inx
    bne @clear
    lda #<irq_handler
    sta irq_vector
    lda #>irq_handler
    sta irq_vector+1
    lda #9
    jsr switch_c000
    lda #29
    jsr switch_a000
    ; the save area: open, write, close
    lda #$F0
    sta RAM_PROTECT
    lda #$A5
    sta $7000
    lda #$30
    sta RAM_PROTECT
    jsr fill_screen
    jsr copy_ram_code
    lda #$88
    sta $2000
    lda #$18
    sta $2001
    cli
code_main:
    lda #1
    sta frame_wait
@wait:
    lda frame_wait
    bne @wait
    lda #29
    jsr switch_a000
    jsr case_dummy_sta
    jsr $A005                   ; bank 29 slot: logic
    jsr $A008                   ; bank 29 slot: APU loop
    jsr case_plp
    jsr case_cli
    jsr case_dummy_lda
    jsr case_rmw_flags
    jsr case_undoc
    jsr case_decimal
    jsr case_writes
    jsr case_ram_code
    jsr case_indirect
    lda #27
    jsr switch_a000
    jsr $A002                   ; switches to bank 28 under itself
    lda #29
    jsr switch_a000
    jmp code_main

; Bank switches of the game: select register 6 or 7 with $60 OR the
; register, write the bank, verify on byte 0 of the window.
switch_c000:
    sta bank_c000
    pha
    lda #$66
    sta bank_shadow
    sta BANK_SELECT
    pla
    sta BANK_DATA
@verify:
    cmp $C000
    bne @verify
    rts
switch_a000:
    sta bank_a000
    pha
    lda #$67
    sta bank_shadow
    sta BANK_SELECT
    pla
    sta BANK_DATA
@verify:
    cmp $A000
    bne @verify
    rts

fill_screen:                    ; $2006/$2007 loops
    lda $2002
    lda #$20
    sta $2006
    lda #$00
    sta $2006
    ldy #4
    ldx #0
@fill:
    txa
    sta $2007
    inx
    bne @fill
    dey
    bne @fill
    lda #$20
    sta $2006
    lda #$00
    sta $2006
    lda $2007                   ; the read buffer
    ldx #8
@read:
    lda $2007
    sta $0410,x
    dex
    bne @read
    lda #$3F
    sta $2006
    lda #$00
    sta $2006
    ldx #0
@pal:
    txa
    sta $2007
    inx
    cpx #32
    bne @pal
    rts

copy_ram_code:                  ; self-modifying code runs from RAM
    ldx #ram_code_end - ram_code_src - 1
@copy:
    lda ram_code_src,x
    sta ram_code,x
    dex
    bpl @copy
    rts
ram_code_src:
    lda #$00                    ; operand rewritten at run time
    sta $0420
    inc ram_code+1
    rts
ram_code_end:

; ---------------------------------------------------------------- cases
case_branch:                    ; a taken branch whose next instruction starts a page
    lda $2002
    ldx #3
    jmp branch_site
    .res ($FD - (* & $FF)) & $FF, $EA
branch_site:                    ; the BNE sits at $xxFE, its target on the page before
@back:
    dex
    bne @back                   ; taken at $xxFE: the page of the next address counts
    lda $2002
    rts

; PLP and CLI with an IRQ asserted, each the 1,200th instruction of its
; routine, so that it falls through into another routine's entry.
case_plp:
    jsr frame_irq_on
    jsr plp_chain
    jmp frame_irq_off
plp_chain:
    php
    pla
    and #$FB                    ; the pulled P has I clear
    pha
    .repeat 1195
        nop
    .endrepeat
    plp
plp_next:
    nop
    rts

case_cli:
    jsr frame_irq_on
    jsr cli_chain
    jmp frame_irq_off
cli_chain:
    .repeat 1199
        nop
    .endrepeat
    cli
cli_next:
    nop
    sei
    rts

frame_irq_on:                   ; the APU frame interrupt asserted with I set
    sei
    lda #$00
    sta $4017
    ldy #25                     ; > 29,830 cycles: the frame interrupt is up
    ldx #0
@wait:
    dex
    bne @wait
    dey
    bne @wait
    rts
frame_irq_off:
    sei
    lda #$40
    sta $4017
    lda $4015
    cli
    rts

case_dummy_sta:                 ; STA $4000,Y reads $4016 first (a pad shift)
    ldy #$16
    lda #$00
    sta $4000,y
    lda $4016
    sta $0430
    rts

case_dummy_lda:                 ; LDA $20F2,X reads $2002 first
    ldx #$10
    lda $20F2,x
    sta $0431
    ldx #0
    lda $2002,x
    rts

case_rmw_flags:                 ; read-modify-write on a register: the flags at the writes
    lda #$C0
    sta $4002
    lda #0
    clc
    asl $4002
    ror $4002
    rts

case_undoc:
    tsx
    stx $1F
    lda #$5A
    sta $10
    sta $11
    sta $12
    sta $13
    ldx #$0F
    ldy #$03
    slo $10
    rla $11
    sre $12
    rra $13
    sax $14
    lax $14
    dcp $15
    isc $16
    slo $0500,x
    dcp $0500,y
    isc ($F4),y
    anc #$FF
    alr #$55
    arr #$AA
    .byte $8B, $3C              ; ANE #$3C
    .byte $AB, $5A              ; LXA #$5A
    .byte $CB, $07              ; SBX #$07
    ldy #$20
    las $0200,y
    ldx #$0E
    ldy #$F0
    shy $0310,x
    shx $0310,y
    lda #$33
    tas $0310,y
    ldx $1F
    txs
    .byte $1A                   ; NOP
    .byte $80, $00              ; NOP #imm
    .byte $04, $00              ; NOP zp
    .byte $14, $00              ; NOP zp,X
    .byte $0C, $02, $20         ; NOP $2002: reads the register
    ldx #$20
    .byte $1C, $F0, $20         ; NOP $20F0,X: page cross, dummy read
    .byte $1C, $00, $C0         ; NOP $C000,X: ROM
    rts

case_decimal:                   ; ADC and SBC ignore D
    sed
    clc
    lda #$09
    adc #$01
    sta $0432
    sec
    sbc #$02
    sta $0433
    cld
    rts

case_writes:                    ; indexed and indirect writes to $8000 and above
    lda #$00
    sta ptr
    lda #$80
    sta ptr+1
    ldy #0
    lda #$67
    sta (ptr),y                 ; bank select through a pointer: a stop
    lda #29
    sta BANK_DATA
    ldx #1
    lda #29
    sta $8000,x                 ; $8001 over a range wholly in ROM
    lda #$04
    sta ptr
    lda #$04
    sta ptr+1
    lda #$77
    sta (ptr),y                 ; the same form into RAM: no stop
    lda #$F0
    sta RAM_PROTECT
    ldx #$10
    lda #$12
    sta $7F80,x                 ; a range from cartridge RAM into ROM
    lda #$30
    sta RAM_PROTECT
    rts

case_ram_code:
    jsr ram_code
    jsr ram_code
    rts

case_indirect:                  ; a target reached only through JMP (ind)
    lda #<only_indirect
    sta $40
    lda #>only_indirect
    sta $41
    jmp ($0040)
only_indirect:
    lda #$44
    sta $0434
    rts

code_stubs:
nmi_stub:
    pha
    txa
    pha
    tya
    pha
    jmp code_nmi_body
irq_stub:
    pha
    txa
    pha
    tya
    pha
    jmp code_irq_body

.segment "VECTORS"
    .word nmi_stub, code_reset, irq_stub
