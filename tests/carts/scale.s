; Scale fixture: a full-size cartridge whose 23 switchable-bank units hold
; about 1,100 translated instructions each (slot $A002 runs into a long
; stretch of ordinary code), for the translation and compile time of a
; dump of the game's size.
.include "game.inc"
    ines_header

.macro stretch
    .repeat 100
        lda $0200,x
        sta $0300,y
        inc $10
        lda #$01
        adc $11
        sta $2007
        dex
        asl a
        ora ($20),y
        cmp #$40
        bne *+2
    .endrepeat
    rts
.endmacro

.segment "BANK00"
.org $A001
    .byte $EA
    stretch

.segment "BANK01"
.org $A001
    .byte $EA
    stretch

.segment "BANK03"
.org $A001
    .byte $EA
    stretch

.segment "BANK04"
.org $A001
    .byte $EA
    stretch

.segment "BANK07"
.org $A001
    .byte $EA
    stretch

.segment "BANK08"
.org $A001
    .byte $EA
    stretch

.segment "BANK09"
.org $A001
    .byte $EA
    stretch

.segment "BANK10"
.org $A001
    .byte $EA
    stretch

.segment "BANK11"
.org $A001
    .byte $EA
    stretch

.segment "BANK12"
.org $A001
    .byte $EA
    stretch

.segment "BANK13"
.org $A001
    .byte $EA
    stretch

.segment "BANK14"
.org $A001
    .byte $EA
    stretch

.segment "BANK17"
.org $A001
    .byte $EA
    stretch

.segment "BANK18"
.org $A001
    .byte $EA
    stretch

.segment "BANK21"
.org $A001
    .byte $EA
    stretch

.segment "BANK22"
.org $A001
    .byte $EA
    stretch

.segment "BANK23"
.org $A001
    .byte $EA
    stretch

.segment "BANK24"
.org $A001
    .byte $EA
    stretch

.segment "BANK25"
.org $A001
    .byte $EA
    stretch

.segment "BANK26"
.org $A001
    .byte $EA
    stretch

.segment "BANK27"
.org $A001
    .byte $EA
    stretch

.segment "BANK28"
.org $A001
    .byte $EA
    stretch

.segment "BANK29"
.org $A001
    .byte $EA
    stretch

.segment "BANK30"
.org $8001
    .byte $1E
nmi_body:
    stretch

.segment "CODE"
.org $E001
reset:
    sei
    jsr $A002
    jsr nmi_body
    jmp reset
nmi:
    rti
irq:
    rti
    stretch

.segment "VECTORS"
    .word nmi, reset, irq
