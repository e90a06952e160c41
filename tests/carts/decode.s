; Decoding and partition cartridge: a translation-only fixture whose
; manifest (decode.manifest) is written by hand from the rules: a table
; behind a JSR decoded as code, a JSR into the middle of an instruction,
; a JSR target inside a routine, a target reached only by JMP (ind), slot
; seeds on data, BRK runs, JAM, branches and jumps from switchable banks
; into the fixed banks, an instruction straddling the window end, and the
; vector stubs' names.
.include "game.inc"
    ines_header

.segment "BANK00"               ; data: a run of $00 over the first slots
.org $A001
    .res 16, $00                ; $A001-$A010, then the $02 fill (JAM)

.segment "BANK01"               ; data that branches and jumps into bank 30
.org $A001
    .byte $01
    .byte $D0, $9C              ; $A002: BNE $9FA0
    .byte $02                   ; $A004: JAM
    .byte $4C, $FC, $9F         ; $A005: JMP $9FFC

.segment "BANK29"
.org $A001
    .byte $1D
    jsr $8010                   ; $A002: into bank 30
    jmp far_target              ; $A005: into bank 31
    .res $B01D - *, $02
    jmp $BFFE                   ; $B01D
    .res $BFFE - *, $02
    nop                         ; $BFFE
    nop                         ; $BFFF: falls out of the window

.segment "BANK30"
.org $8001
    .byte $1E
nmi_body:                       ; $8002
    pla
    rti
    .res $8010 - *, $02
    rts                         ; $8010
    .res $9FA0 - *, $02
    nop                         ; $9FA0
    rts                         ; $9FA1
    .res $9FFC - *, $02
    nop                         ; $9FFC
    nop                         ; $9FFD
    .byte $4C, $00              ; $9FFE: JMP whose high byte lies at $A000

.segment "CODE"
.org $E001
start:
    sei
    jsr sub
    jsr sub2
    jsr mid + 1                 ; the operand byte of "lda #$60": an RTS
    jsr table_jump
    .word handler               ; $E860: decodes as RTS, $E8
table_jump:
    pla
    sta $F0
    pla
    sta $F1
    jmp ($00F0)
sub:
    lda #$01
sub2:
    sta $10
mid:
    lda #$60
    rts
far_target:
    ldx #0
    rts
nmi:
    pha
    jmp nmi_body
irq:
    rti
    .res $E860 - *, $02
handler:                        ; reached only through JMP (ind)
    lda #$02
    rts
    .res $FFA0 - *, $02
reset:                          ; the reset stub joins the routine of start
    cld
    jmp start

.segment "VECTORS"
    .word nmi, reset, irq
