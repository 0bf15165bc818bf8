object O0: TPanel
  object O1: TPanel
    object O2: TPanel
      object O3: TPanel
        object O4: TPanel
          object O5: TPanel
            object O6: TPanel
              object O7: TPanel
                object O8: TPanel
                  object O9: TPanel
                    object O10: TPanel
                      object O11: TPanel
                        object O12: TPanel
                          object O13: TPanel
                            object O14: TPanel
                              object O15: TPanel
                                object O16: TPanel
                                  object O17: TPanel
                                    object O18: TPanel
                                      object O19: TPanel
                                        object O20: TPanel
                                          object O21: TPanel
                                            object O22: TPanel
                                              object O23: TPanel
                                                object O24: TPanel
                                                  object O25: TPanel
                                                    object O26: TPanel
                                                      object O27: TPanel
                                                        object O28: TPanel
                                                          object O29: TPanel
                                                            object O30: TPanel
                                                              object O31: TPanel
                                                                object O32: TPanel
                                                                  object O33: TPanel
                                                                  end
                                                                end
                                                              end
                                                            end
                                                          end
                                                        end
                                                      end
                                                    end
                                                  end
                                                end
                                              end
                                            end
                                          end
                                        end
                                      end
                                    end
                                  end
                                end
                              end
                            end
                          end
                        end
                      end
                    end
                  end
                end
              end
            end
          end
        end
      end
    end
  end
end
